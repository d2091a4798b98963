// A game read against the board from its start: every move of every line becomes the move
// record the program would store, with the position it was read at. Comments after a move are
// sorted out: result words become result entries of the position after the move, the
// recurrence mark is dropped, the rest is the move's note text. A game with any move that cannot
// be read is refused whole, so nothing of it is stored.
#pragma once

#include <string>
#include <vector>

#include "chess/move_record.h"
#include "notation/workspace.h"
#include "pgn/move_reader.h"
#include "pgn/pgn_game.h"
#include "pgn/pgn_reader.h"

namespace kly::pgn {

struct ReadLine;

struct ReadMove {
  const PgnMove* written = nullptr;
  ReadPoint at;                 // where the move was read
  chess::MoveRecord rec;        // as it is stored
  StdMove move;
  std::string note;             // comment text that becomes the move's note ("" for none)
  std::vector<chess::MoveRecord> results;  // result entries of the position after the move
  std::vector<ReadLine> variations;
};

struct ReadLine {
  std::vector<chess::MoveRecord> lead_results;  // result entries of the line's first position
  std::vector<ReadMove> moves;
};

// Reads the whole game; false with error (line and reason) when a move cannot be read or the
// game starts from a set-up position.
bool read_game(const PgnGame& game, notation::Workspace& ws, ReadLine& out, PgnError& error);

}  // namespace kly::pgn
