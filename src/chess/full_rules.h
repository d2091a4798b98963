// The full rules of chess, which other chess programs hold every game to and which this
// program's matcher leaves aside: check, castling rights and the en passant right of the move
// before. Used to tell which of two moves that the matcher cannot tell apart is legal, to refuse
// illegal moves on import, and to write standard move texts (disambiguation by legal moves only,
// "+" and "#"). Moves carry their squares and flag word as a move record does: castling goes
// from the king's square to the rook's, en passant to the square passed over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chess/board.h"

namespace kly::pgn {

inline constexpr uint8_t kWhiteKingSide = 1, kWhiteQueenSide = 2;
inline constexpr uint8_t kBlackKingSide = 4, kBlackQueenSide = 8;

struct StdPosition {
  chess::Board board;
  uint8_t side = chess::kWhite;
  uint8_t castling = 0;    // the four rights above
  uint8_t ep_landing = 0;  // square passed over by the last move's double step, else 0
};

struct StdMove {
  uint8_t src = 0;
  uint8_t dst = 0;
  uint32_t flags = 0;  // castling, en passant and promotion bits of the flag word
};

StdPosition start_position();

// The piece a promotion's flag bits give: 0x200 knight, 0x100 bishop, 0x400 rook, any other
// non-zero value a queen; 0 when the bits are clear.
uint8_t promotion_piece(uint32_t flags);
bool same_move(const StdMove& a, const StdMove& b);

bool square_attacked(const chess::Board& board, int square, uint8_t by_side);
// Whether the king of side stands attacked (false when side has no king).
bool in_check(const chess::Board& board, uint8_t side);

// Every legal move of the side to move; a promotion appears once per piece.
std::vector<StdMove> legal_moves(const StdPosition& pos);
// Whether the side to move has a legal move (stops at the first).
bool has_legal_move(const StdPosition& pos);
bool is_legal(const StdPosition& pos, const StdMove& move);

// Applies a move to the board only (side is the mover).
void apply_to_board(chess::Board& board, uint8_t side, const StdMove& move);
// Plays a move: board, rights, en passant square and side to move.
void play(StdPosition& pos, const StdMove& move);

// The standard text of a legal move: piece letter, the file or rank (or both) only when another
// legal move of the same kind of piece reaches the same square, "x", "=Q", then "+" or "#".
// REQUIRES: is_legal(pos, move).
std::string san_text(const StdPosition& pos, const StdMove& move);

}  // namespace kly::pgn
