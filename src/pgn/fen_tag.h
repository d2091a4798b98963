// A game's FEN tag, read for games that start from a set-up position. Game files are read
// leniently: castling letters other than KQkq and an en passant square for the wrong side are
// passed over, and only rights whose king and rook stand at home are kept. The strict reader of
// FEN text the user gives is chess::parse_fen.
#pragma once

#include <string>

#include "pgn/move_reader.h"

namespace kly::pgn {

// The FEN text's position, with the move before it that its en passant square implies (so the
// program's matcher takes the capture). False with the reason when the text is not a position
// the program can hold (placement, side, one king of each side).
bool read_fen(const std::string& fen, ReadPoint& at, std::string& error);

}  // namespace kly::pgn
