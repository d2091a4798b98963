// The Polyglot opening-book key of a position and the book's 16-bit move code. The key is the
// exclusive or of published random numbers: one per piece on its square, one per castling right
// still held, one for the en passant file when a pawn of the side to move stands beside the pawn
// that has just made a double step (whether or not the capture would be legal), and one when
// White is to move. Moves carry from and to squares and a promotion piece; castling is written
// as the king's move onto its own rook, as the program's move records hold it.
#pragma once

#include <cstdint>

#include "chess/full_rules.h"
#include "chess/move_record.h"

namespace kly::chess {

inline constexpr int kPolyglotRandomCount = 781;
extern const uint64_t kPolyglotRandom64[kPolyglotRandomCount];

uint64_t polyglot_key(const Position& pos);

// The move code: bits 0-2 to file, 3-5 to row, 6-8 from file, 9-11 from row, 12-14 promotion
// piece (1 knight, 2 bishop, 3 rook, 4 queen).
uint16_t polyglot_move(const Move& move);

// The legal move of pos that a move code stands for (castling also as the king's two-square
// step, as some books write it); false when there is none.
bool polyglot_decode(const Position& pos, uint16_t code, Move& move);

}  // namespace kly::chess
