// The full rules of chess, which other chess programs hold every game to and which the
// program's matcher leaves aside: check, castling rights and the en passant right of the move
// before. Used to tell which of two moves that the matcher cannot tell apart is legal, to refuse
// illegal moves on import, to write standard move texts (disambiguation by legal moves only,
// "+" and "#"), and to give outside programs (FEN, book keys) the position the board stands for.
// Moves carry their squares and flag word as a move record does: castling goes from the king's
// square to the rook's, en passant to the square passed over.
//
// One castling rule for the program's own positions: a stored position is keyed by its board and
// side alone, and the program's moves castle whenever king and rook stand on their squares, so
// such a position holds a castling right exactly when its king and rook are at home.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/move_record.h"

namespace kly::chess {

inline constexpr uint8_t kWhiteKingSide = 1, kWhiteQueenSide = 2;
inline constexpr uint8_t kBlackKingSide = 4, kBlackQueenSide = 8;

// A position under the full rules.
struct Position {
  Board board;
  uint8_t side = kWhite;
  uint8_t castling = 0;    // the four rights above
  uint8_t ep_landing = 0;  // square passed over by the last move's double step, else 0
};

struct Move {
  uint8_t src = 0;
  uint8_t dst = 0;
  uint32_t flags = 0;  // castling, en passant and promotion bits of the flag word
};

Position start_position();

// The castling rights whose king and rook stand on their home squares.
uint8_t castling_rights_at_home(const Board& board);
// The position the program's board stands for: castling rights from the board, and the en
// passant square when `before` (the move that led to the board, or null) was a pawn's double
// step. Result entries are no moves.
Position position_of_board(const Board& board, uint8_t side, const MoveRecord* before);
// A stored position, from its key: board string and side letter "W"/"B", castling rights from the
// board, no en passant square.
Position position_of_key(const std::string& key);

// The piece a promotion's flag bits give: 0x200 knight, 0x100 bishop, 0x400 rook, any other
// non-zero value a queen; 0 when the bits are clear.
uint8_t promotion_piece(uint32_t flags);
bool same_move(const Move& a, const Move& b);

bool square_attacked(const Board& board, int square, uint8_t by_side);
// Whether the king of side stands attacked (false when side has no king).
bool in_check(const Board& board, uint8_t side);

// Every legal move of the side to move; a promotion appears once per piece.
std::vector<Move> legal_moves(const Position& pos);
// Whether the side to move has a legal move (stops at the first).
bool has_legal_move(const Position& pos);
bool is_legal(const Position& pos, const Move& move);

// Applies a move to the board only (side is the mover).
void apply_to_board(Board& board, uint8_t side, const Move& move);
// Plays a move: board, rights, en passant square and side to move.
void play(Position& pos, const Move& move);

// The standard text of a legal move: piece letter, the file or rank (or both) only when another
// legal move of the same kind of piece reaches the same square, "x", "=Q", then "+" or "#".
// REQUIRES: is_legal(pos, move).
std::string san_text(const Position& pos, const Move& move);

}  // namespace kly::chess
