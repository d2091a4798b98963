// Test vocabulary for game files: a position from a FEN text and a line of standard moves played
// from the start through the program's own reading.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chess/board.h"
#include "notation/workspace.h"
#include "pgn/move_reader.h"
#include "pgn/pgn_reader.h"

namespace kly::pgn::testing {

// "e4" -> 65.
inline int sq(const char* name) { return chess::square_of(name[0] - 'a' + 1, name[1] - '0'); }

// Plays the blank-separated moves from the start as import reads them; fails the test on a move
// that cannot be read.
inline ReadPoint play_line(const std::string& moves) {
  ReadPoint at = start_point();
  notation::Workspace ws;
  std::istringstream in(moves);
  std::string text;
  while (in >> text) {
    PgnMove m;
    split_move_marks(text, m);
    chess::MoveRecord rec;
    chess::Move move;
    std::string error;
    if (!read_move(at, ws, m, rec, move, error)) {
      ADD_FAILURE() << "cannot play " << text << ": " << error;
      return at;
    }
    at = next_point(at, rec, move);
  }
  return at;
}

}  // namespace kly::pgn::testing
