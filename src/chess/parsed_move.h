// The parsed move: what a move text says, as the parsers leave it for the matcher. The two square
// descriptions name the squares the moving piece may stand on and the squares the move may end on;
// the matcher turns each into its candidate squares and fills the matched squares. A parse rewrites
// everything but the matched squares and the en passant direction, which survive until the next
// pair that passes. One object per reader of moves (move entry and the writers share one).
#pragma once

#include <array>
#include <cstdint>

namespace kly::chess {

inline constexpr int kDescTextSize = 12;  // 11 characters and a terminator
inline constexpr int kKeptSquares = 8;

struct SquareDesc {
  char text[kDescTextSize] = {};
  int16_t length = 0;
  uint8_t piece = 0;     // 0 none, 1..6 a piece type; 0x01 / 0x81 the en passant source pawn
  char wing = ' ';       // 'Q' files a-d, 'K' files e-h, or blank
  char rank = ' ';       // '1'..'8' or blank
  char file = ' ';       // 'R','N','B','Q','K', 'a'..'h', or blank
  int16_t count = 0;     // squares that fit the description
  std::array<uint8_t, kKeptSquares> squares{};  // the first seven fits and the most recent one
};

// Result words, in the order that also gives a result entry its fixed destination square 1..5.
enum ResultWord : uint8_t {
  kNoResultWord = 0,
  kWordCheckmate = 1,
  kWordStalemate = 2,
  kWordDraw = 3,
  kWordResign = 4,
  kWordForfeit = 5,
};

inline constexpr uint8_t kCastleKing = 0x80, kCastleQueen = 0x00;  // castling side

struct ParsedMove {
  char connector = ' ';    // '-' empty target, 'x' capture, blank either
  int16_t castling = 0;
  uint8_t castle_side = kCastleQueen;
  int16_t en_passant = 0;
  uint16_t result = 0;     // result code of the flag word, 0 for a move
  uint8_t result_word = kNoResultWord;
  int16_t algebraic = 0;   // 1: ranks are absolute; 0: counted from the mover's side
  SquareDesc source, target;
  uint8_t matched_src = 0, matched_dst = 0;
  int16_t ep_left = 0;     // 1: the pawn taken en passant stands toward the a-file
};

// How many of the description's candidate squares are kept in its squares array.
inline int kept_count(const SquareDesc& d) { return d.count < kKeptSquares ? d.count : kKeptSquares; }

// Clears everything a parse rewrites: both descriptions, connector, flags; sets the algebraic
// flag. The matched squares and the en passant direction are kept.
void clear_parsed(ParsedMove& pm, bool algebraic);

}  // namespace kly::chess
