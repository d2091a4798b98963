// The text a move given by its two squares (a piece taken from one square and put on another, as
// the mouse does it) is entered as, so that move entry reads and checks it as if it were typed.
// The shortest usual algebraic text that names exactly that move is chosen (e4, exd5, Nf3, Ngf3,
// Ng1xf3, O-O); when no text names it, a text that names no other move is given, so the parser
// and the matcher refuse it with their own messages. A king moved two squares along its rank, or
// onto its own rook, is castling (O-O toward the h-file, O-O-O toward the a-file).
#pragma once

#include <string>

#include "chess/game_state.h"

namespace kly::notation {

// REQUIRES: from and to are playing squares; the board shows the position before the move and
// the side flag is the mover. "" when from holds no piece of the side to move.
std::string square_move_text(const chess::GameState& g, int from, int to);

}  // namespace kly::notation
