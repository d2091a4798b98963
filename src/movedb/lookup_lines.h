// The lines of stored moves from the starting position into one position, found backwards from
// it: the positions one move before a position are computed from its board (chess/retro_moves),
// each is sought in the moves index, and a stored move of it counts when making it gives the
// position. Only the positions that lead into the one asked about are read, never the whole
// notebook. Reading only; engine errors go to the caller's error frame.
#pragma once

#include <string>
#include <vector>

#include "movedb/database.h"
#include "movedb/stored_positions.h"

namespace kly::movedb {

// Lines found before the search stops looking for further ones.
inline constexpr size_t kLineSearchCap = 1000;

// The lines into the position of the key (board string + "W"/"B"), each as its stored rows from
// the start, passing no position twice; none for the starting position itself. Shortest first;
// lines of one length in the order of a walk back from the position that tries, at each
// position, the moves from positions nearest the start first (their distance from the start
// over the stored moves), then the lowest record number. At most kLineSearchCap lines: the
// walk stops at that many.
std::vector<std::vector<StoredRow>> stored_lines(Database& db, const std::string& key);

}  // namespace kly::movedb
