// The stored rows of one position, read for the tools in the order they were stored: by record
// number, so the move the user typed or imported first comes first (a reused free row counts
// where it stands in the table). Also every live row of the moves table, for walks that need the
// whole notebook. Engine errors go to the caller's error frame; a row that cannot be read raises.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chess/move_record.h"
#include "movedb/database.h"
#include "pgn/std_rules.h"

namespace kly::pgn {

// Raised when a moves row cannot be read.
inline constexpr uint16_t kErrRowRead = 9311;

struct StoredRow {
  uint32_t number = 0;  // record number
  chess::MoveRecord rec{};
};

// "board string + W/B": the 65 characters that begin the keys of a position's rows.
std::string position_key(const chess::Board& board, uint8_t side);
std::string position_key(const StdPosition& pos);

// The rows of the position (65-character key), lowest record number first.
std::vector<StoredRow> rows_in_storage_order(movedb::Database& db, const std::string& key);

// Every row that belongs to a position (free rows left out), in key order.
std::vector<StoredRow> all_live_rows(movedb::Database& db);

bool is_result_entry(const chess::MoveRecord& rec);

// A field's text without its padding blanks.
std::string trimmed_field(const char* field);

}  // namespace kly::pgn
