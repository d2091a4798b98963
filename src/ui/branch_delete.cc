#include "ui/branch_delete.h"

#include "movedb/change_log.h"
#include "movedb/database.h"
#include "movedb/error_boundary.h"
#include "ui/screen.h"
#include "ui/undo_keys.h"

namespace kly::ui {

namespace {

constexpr uint8_t kScanY = 0x15;

}  // namespace

std::optional<movedb::Branch> confirm_branch(UiContext& ctx, movedb::Database& db,
                                             const chess::MoveRecord& move) {
  movedb::Branch branch;
  movedb::DbError error;
  if (!movedb::guarded(db, [&] { branch = movedb::branch_of(db, move); }, &error)) {
    db.messages.show_error(movedb::describe(error).c_str());
    return std::nullopt;
  }
  CLRMSGS(ctx);
  SETCURSOR(ctx, 23, 0);
  PRINTCLR(ctx, ctx.settings.messages, kDeleteBranchQuestion, move_name(ctx, move).c_str(),
           static_cast<int>(branch.moves.size()), branch.notes);
  const uint16_t answer = GETKEYCUR(ctx);
  CLRMSGS(ctx);
  if ((answer >> 8) != kScanY) return std::nullopt;
  return branch;
}

void delete_confirmed_branch(UiContext& ctx, movedb::Database& db, const movedb::Branch& branch) {
  movedb::Change change;
  change.what = move_name(ctx, branch.moves.front()) + " deleted with " +
                std::to_string(branch.moves.size() - 1) + " moves below it";
  // Freed the deepest first: an undo stores them again the other way round.
  change.freed.assign(branch.moves.rbegin(), branch.moves.rend());
  movedb::delete_branch(db, branch);
  // Recorded even when a row could not be freed: undoing stores again only what is gone.
  record_change(ctx, std::move(change));
}

}  // namespace kly::ui
