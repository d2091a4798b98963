// A branch of the notebook: a stored move with everything below it that no other stored path
// reaches. Positions are what count, not lines: a position below the move that a stored move from
// outside the branch also leads to (a transposition) is kept, with every position below it, and
// so is the position the move is played from and the starting position. The branch's moves are
// the chosen move and every stored move (result entries included) of the positions that go.
// Deleting a branch frees its rows one by one as DELALT frees an alternate, the deepest first, so
// that a stop part way leaves every move whole and no stored move below a freed one cut off from
// the rest of the branch; their notes' rows stay in the notes table as a deleted alternate's do.
#pragma once

#include <string>
#include <vector>

#include "chess/move_record.h"
#include "movedb/database.h"

namespace kly::movedb {

struct Branch {
  std::vector<chess::MoveRecord> moves;  // the chosen move first, then the rest level by level
  int notes = 0;                         // how many of them carry a note with text
};

// The key (board string + side to move) of the position the move leads to, as the program makes
// it. REQUIRES: rec is not a result entry.
std::string position_after(const chess::MoveRecord& rec);

// The branch of a stored move. Reading only; engine errors go to the caller's frame (an
// unreadable row raises kErrRowRead).
Branch branch_of(Database& db, const chess::MoveRecord& move);

// Frees every row of the branch, the deepest first. 0, or -1 after the error line of the row
// that could not be freed (the rows freed before it stay freed).
int delete_branch(Database& db, const Branch& branch);

}  // namespace kly::movedb
