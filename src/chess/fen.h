// Positions as FEN text, the form other chess programs exchange them in
// ("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"): written for the games export
// makes of positions the tree from the start does not reach, for lookups and for the analysis
// program; read strictly from text the user gives. The position written is whatever it holds:
// for the program's own boards it comes from position_of_board, whose castling rights are the
// board's (king and rook at home).
#pragma once

#include <string>

#include "chess/full_rules.h"

namespace kly::chess {

// The FEN text of a position (half-move clock 0, the given move number).
std::string fen_text(const Position& pos, int move_number);

// A FEN text given by the user (kly-pgn lookup, import-book), read strictly: false with the
// fault named in error (a rank that does not hold 8 squares, a letter that is no piece, a side
// other than w or b, unknown castling letters, an en passant square the side to move cannot
// have, not one king of each side, a pawn on its first or last rank). Castling rights whose
// king or rook is not at home are dropped. Move counters are not kept.
bool parse_fen(const std::string& text, Position& pos, std::string& error);

}  // namespace kly::chess
