// The mailbox board: 120 cells of a 10 x 12 grid, numbered 10 * row + column; a8 is 21, h8 28,
// a1 91, h1 98; the 64 playing squares are rows 2-9, columns 1-8, the rest are border cells that
// always hold 0xFF. A cell holds a piece code: 0 empty, 0x01-0x06 White P B N R Q K, 0x81-0x86 Black.
// The board string is the position as 64 piece letters, a8 .. h8, a7 .. h1 (rank 8 first).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kly::chess {

inline constexpr uint8_t kEmpty = 0x00;
inline constexpr uint8_t kBorder = 0xFF;
inline constexpr uint8_t kPawn = 1, kBishop = 2, kKnight = 3, kRook = 4, kQueen = 5, kKing = 6;
inline constexpr uint8_t kWhite = 0x00, kBlack = 0x80;  // colour bits, also the side flag values

inline constexpr const char* kInitialBoardString =
    "rnbqkbnrpppppppp                                PPPPPPPPRNBQKBNR";
inline constexpr const char* kBlankPosition =
    "                                                                ";

constexpr int square_of(int file, int rank) { return 10 * (10 - rank) + file; }  // file a=1
constexpr bool is_playing_square(int sq) {
  return sq >= 21 && sq <= 98 && sq % 10 >= 1 && sq % 10 <= 8;
}
constexpr int square_of_index(int i) { return 21 + 10 * (i / 8) + i % 8; }  // board-string index
constexpr int file_of(int sq) { return sq % 10; }                            // 1 = a-file
constexpr int rank_of(int sq) { return 10 - sq / 10; }                       // 1 .. 8

// "P" 1 .. "K" 6, lower case the same plus 0x80, anything else 0.
uint8_t PIECECODE(char letter);
// By the low four bits: upper case for White, lower for Black; anything else a blank.
char PIECECHR(uint8_t code);

struct Board {
  std::array<uint8_t, 120> cell;
  Board();  // border cells 0xFF, playing squares empty

  uint8_t& operator[](int sq) { return cell[sq]; }
  uint8_t operator[](int sq) const { return cell[sq]; }
};

// Sets the 64 playing squares from a board string (a character that is no piece letter, or a
// string shorter than 64, gives empty squares).
void board_from_string(Board& board, const char* text);
// The board string of the board: 64 letters.
std::string board_string(const Board& board);
// The 65-character form with its terminator: out must hold 65 characters.
void BOARDSTR(const Board& board, char* out);
// The placement field of a FEN text, as other chess programs write positions: rank 8 first,
// ranks joined by "/", runs of empty squares as digits ("rnbqkbnr/pppppppp/8/.../RNBQKBNR").
std::string fen_placement(const Board& board);
// Why the board is no position of standard chess that other programs accept ("" when it is
// one): not exactly one king of each side ("each side needs exactly one king"), or a pawn on the
// first or last rank ("a pawn stands on a8"). The program's own rules never need this.
std::string standard_position_problem(const Board& board);
// "e4" for square 65. REQUIRES: a playing square.
std::string square_name(int sq);

// Checks the board's invariants (border cells 0xFF, every playing square empty or a piece code);
// returns the problems found, one per line, or an empty string.
std::string board_ok(const Board& board);

}  // namespace kly::chess
