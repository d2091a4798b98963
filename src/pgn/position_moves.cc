/*
 * Reads the moves rows of one position and lists the positions the moves table holds.
 * position_rows seeks the 65-character key and reads on in key order while board and side match,
 * marking each row stored with its record number; for MoveOrder::kStored it then sorts by record
 * number. stored_positions walks the table from the top, skips header rows, stops at free rows and
 * keeps the lowest record number of each position. An unreadable row raises kErrRowRead.
 */
#include "pgn/position_moves.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "chess/board.h"
#include "engine/error.h"
#include "movedb/row_access.h"

namespace kly::pgn {

bool is_result_row(const chess::MoveRecord& rec) { return (rec.flags & chess::kResultMask) != 0; }

std::vector<StoredRow> position_rows(movedb::Database& db, const std::string& key, MoveOrder order) {
  std::vector<StoredRow> rows;
  if (movedb::SEEKMOVE(db, key.c_str()) == 0) return rows;
  for (;;) {
    StoredRow row;
    if (movedb::GETMOVE(db, row.rec) != 0) engine::raise(kErrRowRead, "a moves row cannot be read");
    // The first 64 bytes are the board and key[64] is the side; the first row of another position
    // ends the run.
    if (std::memcmp(row.rec.FRS, key.data(), 64) != 0 || row.rec.TURN[0] != key[64]) break;
    row.rec.stored = 1;
    row.record = movedb::moves_table(db).current;
    rows.push_back(row);
    if (movedb::NEXTMOVE(db) == 0) break;
  }
  if (order == MoveOrder::kStored)
    std::stable_sort(rows.begin(), rows.end(),
                     [](const StoredRow& a, const StoredRow& b) { return a.record < b.record; });
  return rows;
}

std::vector<std::pair<std::string, uint32_t>> stored_positions(movedb::Database& db) {
  std::unordered_map<std::string, uint32_t> first;
  movedb::TOPMOVE(db);
  engine::DbfTable& t = movedb::moves_table(db);
  if (engine::dbf_status(t) == engine::kOnRecord) {
    do {
      chess::MoveRecord rec;
      if (movedb::GETMOVE(db, rec) != 0) engine::raise(kErrRowRead, "a moves row cannot be read");
      if (rec.FRS[0] == '~') break;  // free rows come last in key order
      if (std::strncmp(rec.FRS, chess::kBlankPosition, 64) == 0) continue;  // a header row
      std::string key(rec.FRS, 64);
      key += rec.TURN[0];
      auto it = first.find(key);
      // A position met at record 40 and then at record 12 keeps 12.
      if (it == first.end() || t.current < it->second) first[key] = t.current;
    } while (movedb::NEXTMOVE(db) != 0);
  }
  std::vector<std::pair<std::string, uint32_t>> out(first.begin(), first.end());
  std::sort(out.begin(), out.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  return out;
}

}  // namespace kly::pgn
