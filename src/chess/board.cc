/*
 * Converts between piece letters and piece codes, and between the 120-cell mailbox board and its
 * 64-letter board string or FEN placement. It also checks a board for structural and
 * standard-chess problems. Every square walk goes through square_of_index, so board-string index 0
 * is a8 (cell 21) and index 63 is h1 (cell 98).
 */
#include "chess/board.h"

#include <cstring>

namespace kly::chess {

namespace {
// Index plus one is the piece type, so 'N' at index 2 gives 3, kKnight.
constexpr const char* kLetters = "PBNRQK";
}

uint8_t PIECECODE(char letter) {
  for (int i = 0; i < 6; ++i) {
    if (letter == kLetters[i]) return static_cast<uint8_t>(i + 1);
    // Lower case is the upper-case letter plus 32, so 'q' gives 0x80 | 5 = 0x85.
    if (letter == kLetters[i] + ('a' - 'A')) return static_cast<uint8_t>(0x80 | (i + 1));
  }
  return kEmpty;
}

char PIECECHR(uint8_t code) {
  // Only the low four bits pick the letter, so the border code 0xFF (type 15) prints as a blank.
  int type = code & 0x0F;
  if (type < 1 || type > 6) return ' ';
  char c = kLetters[type - 1];
  return (code & 0x80) ? static_cast<char>(c + ('a' - 'A')) : c;
}

Board::Board() {
  cell.fill(kBorder);
  // Cells the loop never reaches keep 0xFF, the border code.
  for (int i = 0; i < 64; ++i) cell[square_of_index(i)] = kEmpty;
}

void board_from_string(Board& board, const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  for (int i = 0; i < 64; ++i)
    board[square_of_index(i)] = static_cast<size_t>(i) < n ? PIECECODE(text[i]) : kEmpty;
}

std::string board_string(const Board& board) {
  std::string s(64, ' ');
  for (int i = 0; i < 64; ++i) s[i] = PIECECHR(board[square_of_index(i)]);
  return s;
}

void BOARDSTR(const Board& board, char* out) {
  for (int i = 0; i < 64; ++i) out[i] = PIECECHR(board[square_of_index(i)]);
  out[64] = '\0';
}

std::string fen_placement(const Board& board) {
  std::string out;
  for (int rank = 8; rank >= 1; --rank) {
    int empty = 0;
    for (int file = 1; file <= 8; ++file) {
      const uint8_t code = board[square_of(file, rank)];
      if (code == kEmpty) {
        ++empty;
        continue;
      }
      // Each run of empty squares is written as one digit before the next piece and at the rank's
      // end; a rank holding only a White pawn on e4 gives "4P3".
      if (empty) out += static_cast<char>('0' + empty);
      empty = 0;
      out += PIECECHR(code);
    }
    if (empty) out += static_cast<char>('0' + empty);
    if (rank > 1) out += '/';
  }
  return out;
}

std::string standard_position_problem(const Board& board) {
  int kings[2] = {0, 0};
  for (int i = 0; i < 64; ++i) {
    const int sq = square_of_index(i);
    const uint8_t code = board[sq];
    // The pawn test returns at the first offending pawn in board-string order, before kings are
    // counted.
    if ((code & 0x0F) == kKing) ++kings[(code & 0x80) ? 1 : 0];
    if ((code & 0x0F) == kPawn && (rank_of(sq) == 1 || rank_of(sq) == 8))
      return "a pawn stands on " + square_name(sq);
  }
  if (kings[0] != 1 || kings[1] != 1) return "each side needs exactly one king";
  return "";
}

std::string square_name(int sq) {
  return std::string(1, static_cast<char>('a' + file_of(sq) - 1)) + static_cast<char>('0' + rank_of(sq));
}

std::string board_ok(const Board& board) {
  std::string problems;
  for (int sq = 0; sq < 120; ++sq) {
    uint8_t c = board[sq];
    if (!is_playing_square(sq)) {
      if (c != kBorder) problems += "border cell " + std::to_string(sq) + " is not 0xFF\n";
    } else if (c != kEmpty && (PIECECHR(c) == ' ' || (c & 0x70) != 0)) {
      problems += "square " + std::to_string(sq) + " holds no piece code\n";
    }
  }
  return problems;
}

}  // namespace kly::chess
