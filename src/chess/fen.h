// Positions as the FEN text of game files ("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq
// e3 0 1"): read for games that start from a set-up position, written for the games export makes
// of stored moves that the tree from the start does not reach. A stored position keeps only its
// board and side, so its castling rights are taken from the board (king and rook at home).
#pragma once

#include <string>

#include "pgn/move_reader.h"
#include "pgn/std_rules.h"

namespace kly::pgn {

// The FEN text's position, with the move before it that its en passant square implies (so the
// program's matcher takes the capture). False with the reason when the text is not a position
// the program can hold (placement, side, one king of each side).
bool read_fen(const std::string& fen, ReadPoint& at, std::string& error);

// The FEN text of a position (half-move clock 0, the given move number).
std::string fen_text(const StdPosition& pos, int move_number);

// A stored position: board string and side letter "W"/"B", castling rights from the board.
StdPosition position_of_key(const std::string& key);

// A FEN text given by the user (kly-pgn lookup, import-book), read strictly: false with the
// fault named in error (a rank that does not hold 8 squares, a letter that is no piece, a side
// other than w or b, unknown castling letters, an en passant square the side to move cannot
// have, not one king of each side, a pawn on its first or last rank). Castling rights whose
// king or rook is not at home are dropped. Move counters are not kept.
bool parse_fen(const std::string& text, StdPosition& pos, std::string& error);

}  // namespace kly::pgn
