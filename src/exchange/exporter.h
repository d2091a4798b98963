// Export: the tree of stored moves that grows from the starting position, written as one game,
// then every stored move that tree does not reach, as further games from their own positions
// (SetUp and FEN tags; the FEN's castling rights are those of its board that its stored moves
// use), so that nothing stored is left out. At each position the moves are taken
// in the order they were stored (or in key order on request): the first is the main
// continuation, the others follow it as variations. A position is expanded where it is first
// met, main lines before variations; where another path reaches it again the move is followed by
// the transposition mark. A move's note gives its annotation glyphs (its leading glyph words)
// and its comment, with the result entries of the position it reaches; notes are written as
// UTF-8. In standard notation a stored move that the full rules refuse (the program never
// tests for check) cannot be written for other programs: it is listed instead. The text is
// handed on as it is written; memory follows the depth of the tree and the moves stored at a
// position, the rest of the work goes through scratch files (exporter.cc says how).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "movedb/database.h"
#include "movedb/stored_positions.h"
#include "pgn/pgn_game.h"

namespace kly::exchange {

struct ExportOptions {
  pgn::Notation notation = pgn::Notation::kAlgebraic;
  movedb::MoveOrder order = movedb::MoveOrder::kStored;
};

// A stored move the full rules refuse, by position.
struct RefusedMove {
  std::string fen;   // the position it was stored at
  std::string move;  // its stored texts, "Ke2 (K-K2)"
};

struct ExportStats {
  long games = 0;           // games written (1 + those from other positions)
  long moves = 0;           // moves written
  long positions = 0;       // positions expanded
  long transpositions = 0;  // marks written
  long notes = 0;
  long results = 0;
  long fallbacks = 0;                // descriptive moves written in algebraic
  std::vector<RefusedMove> refused;  // standard notation only
  // What the export held at most at one time: positions (those of the line it was on) and the
  // moves stored at them. They grow with the depth of the lines and the moves at a position,
  // not with the number of games.
  long most_positions_held = 0;
  long most_moves_held = 0;
};

// Writes the games, handing the text to out piece by piece as it is written (whole tag sections
// and lines); engine errors are raised to the caller's error frame, and then what out was given
// is the text up to that point. `name` goes into the Event tag.
void export_tree(movedb::Database& db, const ExportOptions& options, const std::string& name,
                 ExportStats& stats, const std::function<void(std::string_view)>& out);

// The same text as one string.
std::string export_tree(movedb::Database& db, const ExportOptions& options, const std::string& name,
                        ExportStats& stats);

}  // namespace kly::exchange
