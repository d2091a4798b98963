// Storing and finding moves: ADDAMOVE stores a move under its key (position, side, squares),
// SCANALTS loads the stored moves of the board's position and side into the alternates array in
// key order, DELALT frees the row of an alternate. A free row ("~" as FRS's first character)
// belongs to no position and is reused before the table grows. Each routine shows its own error
// line and returns -1 on failure; every change it completes is on disk when it returns.
#pragma once

#include "chess/game_state.h"
#include "chess/move_record.h"
#include "movedb/database.h"

namespace kly::movedb {

// Error numbers.
inline constexpr int kErrAddRead = 9201, kErrAddWrite = 9202;
inline constexpr int kErrScanRead = 8003, kErrScanWrite = 8004;
inline constexpr int kErrDelRead = 8101, kErrDelWrite = 8102;

// Stores the record's move (all ten fields filled by the caller): its existing row is rewritten,
// keeping the row's note number when the record has none; else the first free row in key order
// is taken, else a row is appended. 0 with the record's stored flag set to 1, or -1.
int ADDAMOVE(Database& db, chess::MoveRecord& rec);

// As ADDAMOVE for a move the caller has just looked up with SEEKMOVE and not found (nothing
// changed the moves table since): the move takes a free row or a new one without a second look
// for its key.
int add_new_move(Database& db, chess::MoveRecord& rec);

// Loads the stored moves of the board's position for the side to move into the alternates array
// (all of them: the array has room for every move a position can have, and rows beyond it are
// left unlisted), writing missing notation into their rows. The number loaded, or -1.
int SCANALTS(Database& db, chess::GameState& game);

// Frees the row of alternates entry `index`. 0 (also when the move has no row or the index
// lies outside the array), or -1.
int DELALT(Database& db, chess::GameState& game, int index);

// Shows "Error #<number> in SCANALTS, press any key to continue" (for DELALT too).
void ALTERROR(Database& db, int number);

}  // namespace kly::movedb
