// Making and taking back one move record on the board. Each operation redraws exactly the squares
// it changes, in order, through the painter: two for an ordinary move (the destination of a
// promotion twice), four for castling, three for en passant, none for a result entry. Nothing is
// checked: a record is applied as it stands. The side flag must be the colour of the side that
// made the move. UNMAKEMOVE applied to the board MAKEMOVE left restores it exactly.
#pragma once

#include <cstdint>

#include "chess/game_state.h"
#include "chess/square_painter.h"

namespace kly::chess {

struct Moved {
  uint8_t moved;
  uint8_t captured;
};

// REQUIRES: from and to are playing squares.
Moved MOVEPIECE(GameState& g, SquarePainter& p, int from, int to);
uint8_t PUTBACK(GameState& g, SquarePainter& p, int from, int to, uint8_t restored);

// castle_side: kCastleKing (0x80) or kCastleQueen (0x00).
void CASTLE(GameState& g, SquarePainter& p, uint8_t castle_side);
void UNCASTLE(GameState& g, SquarePainter& p, uint8_t castle_side);
void EPMAKE(GameState& g, SquarePainter& p, const MoveRecord& rec);
void EPUNMAKE(GameState& g, SquarePainter& p, const MoveRecord& rec);

// Reads the flag word, src, dst and PC; MAKEMOVE rewrites PM and PC of ordinary moves and
// promotions from the board. A record whose squares are not playing squares is left alone.
void MAKEMOVE(GameState& g, SquarePainter& p, MoveRecord& rec);
void UNMAKEMOVE(GameState& g, SquarePainter& p, const MoveRecord& rec);

}  // namespace kly::chess
