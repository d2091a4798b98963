// Export: the tree of stored moves that grows from the starting position, written as one game.
// At each position the stored moves are taken in key order, the first as the main continuation
// and the others as variations. A position is expanded where it is first written; where another
// path reaches it again the move is followed by the transposition mark. Notes and the position's
// result entries become the comment after the move that reaches it. In standard notation a
// stored move that the full rules refuse (the program never tests for check) cannot be written
// for other programs: it is left out with what follows it, and counted.
#pragma once

#include <string>

#include "movedb/database.h"
#include "pgn/pgn_game.h"

namespace kly::pgn {

struct ExportStats {
  long moves = 0;            // moves written
  long positions = 0;        // positions expanded
  long transpositions = 0;   // marks written
  long notes = 0;
  long results = 0;
  long left_out = 0;         // moves the full rules refuse (standard notation only)
};

// Writes the game; engine errors are raised to the caller's error frame. `name` goes into the
// Event tag.
std::string export_tree(movedb::Database& db, Notation notation, const std::string& name,
                        ExportStats& stats);

}  // namespace kly::pgn
