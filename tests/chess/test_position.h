// Test vocabulary for positions: a game state set up from a list of pieces ("Ke1 Ra1 pd7",
// upper case White, lower case Black, or "start" for the start position), a move list for the
// move before, and a painter that records every square drawn and keeps a picture of its own.
#pragma once

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "chess/board.h"
#include "chess/game_state.h"
#include "chess/move_record.h"
#include "chess/square_painter.h"

namespace kly::chess::testing {

// "e4" -> 65.
inline int sq(const char* name) { return square_of(name[0] - 'a' + 1, name[1] - '0'); }

struct TestPosition {
  GameState g;
  std::vector<MoveRecord> list = std::vector<MoveRecord>(kMoveListSize);

  // pieces: "start" or tokens like "Ke1" "pe7"; side: kWhite or kBlack.
  explicit TestPosition(const std::string& pieces, uint8_t side = kWhite) {
    for (MoveRecord& r : list) clear_record(r);
    g.moves = list.data();
    g.current = 2;
    g.side = side;
    if (pieces == "start") {
      board_from_string(g.board, kInitialBoardString);
      return;
    }
    std::istringstream in(pieces);
    std::string tok;
    while (in >> tok) g.board[sq(tok.c_str() + 1)] = PIECECODE(tok[0]);
  }

  // Makes the move before the current index a move of the piece letter from one square to another.
  void move_before(char piece, const char* from, const char* to) {
    g.current = 10;
    MoveRecord& r = list[g.current - 1];
    r.PM[0] = piece;
    r.src = static_cast<uint8_t>(sq(from));
    r.dst = static_cast<uint8_t>(sq(to));
    r.stored = 1;
    encode_record(r);
  }

  std::string str() const { return board_string(g.board); }
};

class RecordingPainter : public SquarePainter {
 public:
  RecordingPainter() { picture.fill(0xFF); }
  explicit RecordingPainter(const Board& b) { picture = b.cell; }
  void draw_square(int square, uint8_t code) override {
    draws.emplace_back(square, code);
    picture[square] = code;
  }
  std::vector<std::pair<int, uint8_t>> draws;
  std::array<uint8_t, 120> picture;
};

}  // namespace kly::chess::testing
