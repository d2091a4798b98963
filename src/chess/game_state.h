// The state every screen and rule shares while a database is worked on: the one board, the side
// flag (colour of the side whose move stands at the current move index), the current move index,
// and the two arrays of move records that live from start-up to the end (owned by main).
#pragma once

#include <cstdint>

#include "chess/board.h"
#include "chess/move_record.h"

namespace kly::chess {

struct GameState {
  Board board;
  uint8_t side = kWhite;            // side flag: kWhite or kBlack
  int16_t current = 0;              // current move index into moves
  MoveRecord* moves = nullptr;      // move list, kMoveListSize entries
  MoveRecord* alternates = nullptr; // alternates array, kAlternatesSize entries
};

}  // namespace kly::chess
