/*
 * Builds position keys and reads moves rows for the tools. read_current reads the row under the
 * table's cursor, marks it stored and notes its record number. rows_in_storage_order and
 * all_live_rows both read through it: the first starts from the seek on a position key, the second
 * from the top of the table in key order. A row that cannot be read raises kErrRowRead.
 */
#include "pgn/position_rows.h"

#include <algorithm>
#include <cstring>

#include "engine/error.h"
#include "movedb/row_access.h"

namespace kly::pgn {

namespace {

StoredRow read_current(movedb::Database& db) {
  StoredRow row;
  if (movedb::GETMOVE(db, row.rec) != 0) engine::raise(kErrRowRead, "a moves row cannot be read");
  row.rec.stored = 1;
  row.number = movedb::moves_table(db).current;
  return row;
}

}  // namespace

std::string position_key(const chess::Board& board, uint8_t side) {
  // Any side other than kWhite gives 'B'.
  return chess::board_string(board) + (side == chess::kWhite ? 'W' : 'B');
}

std::string position_key(const StdPosition& pos) { return position_key(pos.board, pos.side); }

std::vector<StoredRow> rows_in_storage_order(movedb::Database& db, const std::string& key) {
  std::vector<StoredRow> rows;
  if (movedb::SEEKMOVE(db, key.c_str()) == 0) return rows;
  for (;;) {
    StoredRow row = read_current(db);
    if (std::memcmp(row.rec.FRS, key.data(), 64) != 0 || row.rec.TURN[0] != key[64]) break;
    rows.push_back(row);
    if (movedb::NEXTMOVE(db) == 0) break;
  }
  // The key order of the rows read is replaced by record-number order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const StoredRow& a, const StoredRow& b) { return a.number < b.number; });
  return rows;
}

std::vector<StoredRow> all_live_rows(movedb::Database& db) {
  std::vector<StoredRow> rows;
  movedb::TOPMOVE(db);
  if (engine::dbf_status(movedb::moves_table(db)) != engine::kOnRecord) return rows;
  for (;;) {
    StoredRow row = read_current(db);
    if (row.rec.FRS[0] == '~') break;  // free rows come last in key order
    if (std::strncmp(row.rec.FRS, chess::kBlankPosition, 64) != 0) rows.push_back(row);
    if (movedb::NEXTMOVE(db) == 0) break;
  }
  return rows;
}

bool is_result_entry(const chess::MoveRecord& rec) { return (rec.flags & chess::kResultMask) != 0; }

std::string trimmed_field(const char* field) {
  std::string s(field);
  // Only trailing blanks go: "Nf3  " gives "Nf3", and a field of blanks gives "".
  const size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

}  // namespace kly::pgn
