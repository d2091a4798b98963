#include "movedb/main_line.h"

#include <cstring>

#include "engine/dbf_sync.h"
#include "engine/dbf_table.h"
#include "engine/error.h"
#include "movedb/batch.h"
#include "movedb/error_boundary.h"
#include "movedb/moves_store.h"
#include "movedb/row_access.h"

namespace kly::movedb {

namespace {

std::string key_of(const chess::MoveRecord& rec) {
  return std::string(rec.FRS, 64) + rec.TURN[0];
}

bool same_squares(const chess::MoveRecord& a, const chess::MoveRecord& b) {
  return std::strncmp(a.SRC, b.SRC, 2) == 0 && std::strncmp(a.DST, b.DST, 2) == 0;
}

// Writes rec into record n of the moves table; an engine error when that fails.
void put_row(Database& db, uint32_t n, chess::MoveRecord rec) {
  engine::dbf_goto(moves_table(db), static_cast<int32_t>(n), 0);
  if (PUTMOVE(db, rec) != 0) raise_db_error(kErrPromoteWrite, "a moves row cannot be written");
}

}  // namespace

std::optional<StoredRow> main_line_row(Database& db, const std::string& key) {
  for (StoredRow& row : position_rows(db, key, MoveOrder::kStored))
    if (!is_result_row(row.rec)) return row;
  return std::nullopt;
}

int main_line_alternate(Database& db, const chess::GameState& game, int count) {
  if (count < 2) return -1;
  std::optional<StoredRow> main;
  if (!guarded(db, [&] { main = main_line_row(db, key_of(game.alternates[0])); }, nullptr) ||
      !main) {
    return -1;
  }
  for (int i = 0; i < count; ++i)
    if (same_squares(game.alternates[i], main->rec)) return i;
  return -1;
}

PromoteResult promote_to_main_line(Database& db, const chess::MoveRecord& rec) {
  if (is_result_row(rec)) return PromoteResult::kNotAMove;
  std::vector<StoredRow> rows;
  if (!guarded(db, [&] { rows = position_rows(db, key_of(rec), MoveOrder::kStored); }, nullptr)) {
    ALTERROR(db, kErrPromoteRead);
    return PromoteResult::kFailed;
  }
  const StoredRow* main = nullptr;
  const StoredRow* chosen = nullptr;
  for (const StoredRow& row : rows) {
    if (main == nullptr && !is_result_row(row.rec)) main = &row;
    if (same_squares(row.rec, rec)) chosen = &row;
  }
  if (chosen == nullptr || main == nullptr) return PromoteResult::kNotAMove;
  if (chosen->record == main->record) return PromoteResult::kAlreadyMain;

  if (guarded(db,
              [&] {
                put_row(db, chosen->record, main->rec);
                put_row(db, main->record, chosen->rec);
                // The commit puts both rows' present bytes into the table's journal before it
                // writes either (dbf_table.h): a stop between the two writes must not leave one
                // move twice.
                commit_changes(db, kCommitMoves);
              },
              nullptr)) {
    return PromoteResult::kPromoted;
  }
  // A write or the commit failed, perhaps with one row on the disk and not the other: both are
  // written back as they were and committed again, so the position keeps its old order whole
  // (the index moves each key back with its row).
  guarded(db,
          [&] {
            put_row(db, chosen->record, chosen->rec);
            put_row(db, main->record, main->rec);
            commit_changes(db, kCommitMoves);
          },
          nullptr);
  ALTERROR(db, kErrPromoteWrite);
  return PromoteResult::kFailed;
}

}  // namespace kly::movedb
