// Deleting a branch from the alternates screen (Alt-B): the selected move with every move and
// note below it that no other stored path reaches (movedb/branch.h), after a question on the
// message rows that says how many moves and notes go. The deletion is recorded for undo.
#pragma once

#include <optional>

#include "chess/move_record.h"
#include "movedb/branch.h"
#include "ui/ui_context.h"

namespace kly::movedb {
class Database;
}

namespace kly::ui {

// "Delete %s with the moves below it: %d moves, %d notes go (Y/N) ? " with the move's name and
// the counts (the move itself included), at row 23 in the messages colour.
inline constexpr const char* kDeleteBranchQuestion =
    "Delete %s with the moves below it: %d moves, %d notes go (Y/N) ? ";

// Finds the branch of the move and asks; the branch when the user answered Y, none otherwise
// (also when it could not be read: the error line has been shown). The message rows are cleared.
std::optional<movedb::Branch> confirm_branch(UiContext& ctx, movedb::Database& db,
                                             const chess::MoveRecord& move);

// Deletes the branch and records it for undo. REQUIRES: the board shows the position before the
// branch's first move.
void delete_confirmed_branch(UiContext& ctx, movedb::Database& db, const movedb::Branch& branch);

}  // namespace kly::ui
