// The keys the SQLite peers of the PGN benches store moves under: a position as its board string
// and side to move, a move as its position's key followed by its two squares (the same order the
// moves index uses).
#pragma once

#include <string>

#include "chess/board.h"
#include "chess/full_rules.h"

namespace kly::bench {

inline std::string position_key(const chess::Position& pos) {
  return chess::board_string(pos.board) + (pos.side == chess::kWhite ? 'W' : 'B');
}

inline std::string move_key(const chess::Position& pos, const chess::Move& m) {
  std::string key = position_key(pos);
  key += static_cast<char>(m.src);
  key += static_cast<char>(m.dst);
  return key;
}

}  // namespace kly::bench
