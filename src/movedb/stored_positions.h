// Walks over the stored moves for the layers above: the rows of one position (board string and
// side letter) in either of two orders, the order they were stored in (record number, which is
// the order a user typed or imported them) or key order (source then destination square, the
// order the alternates screen lists); every position in record order; every row. Result entries
// are rows of the position too. Reading only; an unreadable row raises kErrRowRead. Each walk
// moves the current row of the moves table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/move_record.h"
#include "movedb/database.h"

namespace kly::movedb {

inline constexpr uint16_t kErrRowRead = 9301;

enum class MoveOrder { kStored, kKey };

struct StoredRow {
  chess::MoveRecord rec;  // stored flag set
  uint32_t record = 0;    // record number in the moves table
};

// REQUIRES: key is 65 characters (board string + "W" or "B").
std::vector<StoredRow> position_rows(Database& db, const std::string& key, MoveOrder order);

// Whether a row is a result entry rather than a move.
bool is_result_row(const chess::MoveRecord& rec);

// Every live row of the moves table (header and free rows left out), position by position in
// the order of stored_positions, each position's rows in storage order.
std::vector<StoredRow> every_row(Database& db);

// "board string + W/B": the 65 characters that begin the keys of a position's rows.
std::string position_key(const chess::Board& board, uint8_t side);

// How many records the moves table holds (live, free and the header row).
uint32_t moves_record_count(Database& db);

// The 65-character position key that begins record n (1 .. moves_record_count) of the moves
// table, or "" for the header row or a free row.
std::string record_position(Database& db, uint32_t n);

// The 65-character position key of every live row in the moves table (header and free rows left
// out), each with the lowest record number of its rows, ordered by that number.
std::vector<std::pair<std::string, uint32_t>> stored_positions(Database& db);

}  // namespace kly::movedb
