// The positions one move before a position, computed from its board alone: the side that just
// moved is the one not to move; each of its pieces may have come from any square it reaches
// backwards (empty now), leaving its square empty or holding an opponent's piece it took (any
// but a king; a pawn only on ranks 2 .. 7); a piece on its last rank may have been a pawn
// (promotion); a pawn on its sixth rank may have taken en passant; a king and rook beside each
// other may have castled. No check is tested, as the program's own moves test none.
//
// The boards returned are candidates: every board from which a move of the program leads to the
// board given is among them, but not every candidate has such a move stored. A side never holds
// more than sixteen pieces or eight pawns in a game from the start, so candidates that break
// this are left out.
#pragma once

#include <cstdint>
#include <vector>

#include "chess/board.h"

namespace kly::chess {

// The boards one move before `board`, where side_to_move is to move now (the board's mover is
// the other side). Each board appears once.
std::vector<Board> retro_boards(const Board& board, uint8_t side_to_move);

}  // namespace kly::chess
