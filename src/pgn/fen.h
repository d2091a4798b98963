// Positions as FEN texts, the form other chess programs exchange them in: reading one into a
// position by the full rules (placement, side to move, castling rights, en passant square) with
// every fault reported, and writing a position back. Move counters are read and not kept.
#pragma once

#include <string>

#include "pgn/std_rules.h"

namespace kly::pgn {

// False with the reason in error when the text is not a FEN position this program can use (bad
// placement, a side other than w or b, unknown castling letters, a malformed en passant square,
// not one king of each side, a pawn on the first or last rank).
bool parse_fen(const std::string& text, StdPosition& pos, std::string& error);

// "placement side castling ep 0 1"; the en passant square is written whenever the position has
// one.
std::string fen_of(const StdPosition& pos);

}  // namespace kly::pgn
