// The ways players and printed books write moves that the program's move entry does not take,
// read for game files only (the move prompt keeps its own forms). Two steps: plain_move_symbol
// turns a symbol of the move text into the letters move entry knows, whatever the position
// (figurines, "Kt" for the knight, ":" and "×" for captures, typographic dashes and dots);
// lenient_moves then finds, on the board, the legal moves a text that move entry still refuses
// can stand for: long and coordinate algebraic ("e2e4", "Ng1-f3", "e4xd5", "g1xd1"), a piece
// letter in lower case ("nf3") and a pawn named by its letter ("Pe4").
#pragma once

#include <string>
#include <vector>

#include "chess/full_rules.h"

namespace kly::pgn {

// The symbol with figurines as piece letters, "Kt" as "N", ":" and "×" as "x", dashes as "-"
// and "…" as "...". Any other text comes back unchanged.
std::string plain_move_symbol(const std::string& symbol);

// The castling a word of printed books stands for: "Castles" (or "castle"), maybe with its wing
// as the next word ("QR", "Q", "KR", "K", "(QR)"), gives "O-O" or "O-O-O"; wing_word tells
// which wing a following word names: 'Q', 'K' or 0 when it names none.
bool is_castles_word(const std::string& word);
char wing_word(const std::string& word);

// "(1)" or "(K5)" right after a piece, as in "N(1)-Q2": which of two pieces moves, the program's
// "/1". Given the text inside the brackets; true when it is such a mark.
bool is_source_mark(const std::string& inside);

// The legal moves of pos that text stands for when read leniently (above); empty when it is
// none of those forms or names no legal move. A promotion is given once.
std::vector<chess::Move> lenient_moves(const chess::Position& pos, const std::string& text);

}  // namespace kly::pgn
