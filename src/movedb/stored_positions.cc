/*
 * Collects stored moves rows by position, walking the moves table through the row_access calls, so
 * every walk leaves the table's current row moved. position_rows follows the index from a seek,
 * while stored_positions reads records by number through record_position. every_row joins the two,
 * position by position.
 */
#include "movedb/stored_positions.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "chess/board.h"
#include "engine/dbf_table.h"
#include "movedb/error_boundary.h"
#include "movedb/row_access.h"
#include "movedb/schema.h"

namespace kly::movedb {

bool is_result_row(const chess::MoveRecord& rec) {
  return (rec.flags & chess::kResultMask) != 0;
}

std::vector<StoredRow> position_rows(Database& db, const std::string& key, MoveOrder order) {
  std::vector<StoredRow> rows;
  if (SEEKMOVE(db, key.c_str()) == 0) return rows;
  for (;;) {
    StoredRow row;
    if (GETMOVE(db, row.rec) != 0) raise_db_error(kErrRowRead, "a moves row cannot be read");
    // The seek matches by prefix, so the walk ends at the first row whose board string or side
    // letter differs from the 65-character key.
    if (std::memcmp(row.rec.FRS, key.data(), 64) != 0 || row.rec.TURN[0] != key[64]) break;
    row.rec.stored = 1;
    // Read while this row is still current, before NEXTMOVE moves on.
    row.record = moves_table(db).current;
    rows.push_back(row);
    if (NEXTMOVE(db) == 0) break;
  }
  // Rows arrive in index key order, which kKey keeps; kStored reorders them by record number, e.g.
  // records 40, 7, 19 become 7, 19, 40.
  if (order == MoveOrder::kStored)
    std::stable_sort(rows.begin(), rows.end(),
                     [](const StoredRow& a, const StoredRow& b) { return a.record < b.record; });
  return rows;
}

uint32_t moves_record_count(Database& db) {
  return engine::dbf_record_count(moves_table(db));
}

std::string record_position(Database& db, uint32_t n) {
  // FRS and TURN are the record's first 65 characters.
  engine::DbfTable& t = moves_table(db);
  engine::dbf_goto(t, static_cast<int32_t>(n), 0);
  const uint8_t* r = engine::dbf_read_record(t);
  std::string key(reinterpret_cast<const char*>(r), 65);
  // An empty result marks header rows (blank board) and free rows, so callers skip them.
  if (key[0] == kFreeMark || key.compare(0, 64, chess::kBlankPosition) == 0) return "";
  return key;
}

std::vector<std::pair<std::string, uint32_t>> stored_positions(Database& db) {
  // In record order, straight through the table file: the first record of a position is its
  // lowest number.
  std::vector<std::pair<std::string, uint32_t>> out;
  std::unordered_set<std::string> seen;
  const uint32_t count = moves_record_count(db);
  for (uint32_t n = 1; n <= count; ++n) {
    std::string key = record_position(db, n);
    if (key.empty()) continue;
    // n rises, so the first n kept for a key is its lowest record number; later rows of the same
    // position are dropped here.
    if (seen.insert(key).second) out.emplace_back(std::move(key), n);
  }
  return out;
}

std::vector<StoredRow> every_row(Database& db) {
  std::vector<StoredRow> rows;
  for (const auto& [key, first] : stored_positions(db)) {
    (void)first;
    for (StoredRow& row : position_rows(db, key, MoveOrder::kStored))
      rows.push_back(std::move(row));
  }
  return rows;
}

std::string position_key(const chess::Board& board, uint8_t side) {
  return chess::board_string(board) + (side == chess::kWhite ? 'W' : 'B');
}

}  // namespace kly::movedb
