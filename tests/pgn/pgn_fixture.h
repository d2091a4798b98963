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
#include "pgn/std_rules.h"

namespace kly::pgn::testing {

// "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1" -> position.
// "e4" -> 65.
inline int sq(const char* name) { return chess::square_of(name[0] - 'a' + 1, name[1] - '0'); }

inline StdPosition from_fen(const std::string& fen) {
  std::istringstream in(fen);
  std::string placement, side, rights, ep;
  in >> placement >> side >> rights >> ep;
  StdPosition pos;
  int rank = 8, file = 1;
  for (char c : placement) {
    if (c == '/') {
      --rank;
      file = 1;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
    } else {
      pos.board[chess::square_of(file, rank)] = chess::PIECECODE(c);
      ++file;
    }
  }
  pos.side = side == "b" ? chess::kBlack : chess::kWhite;
  pos.castling = 0;
  for (char c : rights) {
    if (c == 'K') pos.castling |= kWhiteKingSide;
    if (c == 'Q') pos.castling |= kWhiteQueenSide;
    if (c == 'k') pos.castling |= kBlackKingSide;
    if (c == 'q') pos.castling |= kBlackQueenSide;
  }
  pos.ep_landing = ep.size() == 2 ? static_cast<uint8_t>(chess::square_of(ep[0] - 'a' + 1, ep[1] - '0')) : 0;
  return pos;
}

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
    StdMove move;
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
