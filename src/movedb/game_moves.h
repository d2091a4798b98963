// A kept game's main line packed for the games files: each move is its place in the list of legal
// moves of the position it is played from (chess::legal_moves, whose order depends on the
// position alone), written as one printable character for the first 90 places ("!" for the
// first) and as two for the rest ("{" or "|" and a second character), so a typical game of 80
// half-moves packs into some 80 characters and the text holds no blank and no zero byte. Reading
// the text back needs the position the game starts from, and refuses text that is not a line of
// legal moves (data read from a file is never trusted).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chess/full_rules.h"

namespace kly::movedb {

// The packed text of the moves played from start, up to the first that is not legal where it is
// played (none is, from the game-file reader, which holds every move to the full rules).
std::string pack_moves(const chess::Position& start, const std::vector<chess::Move>& moves);

// The moves of a packed text played from start; false (moves holding those read so far) when
// the text holds a character of no place or a place past the position's legal moves.
bool unpack_moves(const chess::Position& start, const std::string& packed,
                  std::vector<chess::Move>& moves);

// The places in their positions' legal-move lists of a packed text's moves, read without a
// board; false at a character of no place.
bool packed_places(const std::string& packed, std::vector<uint16_t>& places);

// Packs one move played from pos onto out; false (nothing added) when it is not legal at pos.
bool pack_move(const chess::Position& pos, const chess::Move& move, std::string& out);
// Reads one move at text[at] (advancing at) from pos; false when it is not one.
bool unpack_move(const chess::Position& pos, const std::string& text, size_t& at,
                 chess::Move& move);

}  // namespace kly::movedb
