// The shared records: square numbers and their text form, piece codes and letters, the board and
// its string, the flag word's text, and the move record's fixed-width fields.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "chess/board.h"
#include "chess/move_record.h"

namespace kly::chess {
namespace {

TEST(Board, StartPositionStringRoundTrip) {
  Board b;
  board_from_string(b, kInitialBoardString);
  EXPECT_EQ(board_string(b), kInitialBoardString);
  // BOARDSTR writes 64 letters and a terminator; filling the buffer with '#' first shows that the
  // terminator really is written.
  char out[65];
  std::memset(out, '#', sizeof out);
  BOARDSTR(b, out);
  EXPECT_STREQ(out, kInitialBoardString);
  // Squares 21, 25, 95 and 98 are a8, e8, e1 and h1: a Black rook and king, then a White king and
  // rook.
  EXPECT_EQ(b[21], 0x84);
  EXPECT_EQ(b[25], 0x86);
  EXPECT_EQ(b[95], 0x06);
  EXPECT_EQ(b[98], 0x04);
  EXPECT_EQ(b[square_of(5, 2)], kPawn);
  EXPECT_EQ(b[square_of(5, 4)], kEmpty);
  EXPECT_EQ(board_ok(b), "");
  for (int sq = 0; sq < 120; ++sq) {
    if (!is_playing_square(sq)) {
      EXPECT_EQ(b[sq], kBorder) << sq;
    }
  }
}

TEST(Board, SquareNumbering) {
  struct Case {
    const char* name;
    int file, rank, square;
    const char* text;
  };
  // The numbers fit square = 20 + 10 × (8 − rank) + file; for e4 that is 20 + 40 + 5 = 65. The
  // text is two hex digits, 65 being 0x41, and hex_value reads it back.
  const Case cases[] = {
      {"a8", 1, 8, 21, "15"}, {"e8", 5, 8, 25, "19"}, {"h8", 8, 8, 28, "1c"},
      {"a7", 1, 7, 31, "1f"}, {"e4", 5, 4, 65, "41"}, {"e2", 5, 2, 85, "55"},
      {"a1", 1, 1, 91, "5b"}, {"e1", 5, 1, 95, "5f"}, {"h1", 8, 1, 98, "62"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(square_of(c.file, c.rank), c.square);
    EXPECT_EQ(file_of(c.square), c.file);
    EXPECT_EQ(rank_of(c.square), c.rank);
    EXPECT_TRUE(is_playing_square(c.square));
    char text[3];
    square_text(static_cast<uint8_t>(c.square), text);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(hex_value(text), static_cast<uint32_t>(c.square));
  }
  // 64 of the 120 cells are playing squares, and square_of_index walks them from a8 (21) to h1
  // (98).
  int playing = 0;
  for (int sq = 0; sq < 120; ++sq) playing += is_playing_square(sq);
  EXPECT_EQ(playing, 64);
  for (int i = 0; i < 64; ++i) EXPECT_TRUE(is_playing_square(square_of_index(i))) << i;
  EXPECT_EQ(square_of_index(0), 21);
  EXPECT_EQ(square_of_index(63), 98);
}

TEST(Board, PieceLettersAndCodes) {
  struct Case {
    uint8_t code;
    char letter;
  };
  // A code's low part is the type and a set top bit makes it Black, as 0x04 'R' and 0x84 'r' show.
  const Case both_ways[] = {
      {0x01, 'P'}, {0x02, 'B'}, {0x03, 'N'}, {0x04, 'R'}, {0x05, 'Q'}, {0x06, 'K'},
      {0x81, 'p'}, {0x82, 'b'}, {0x83, 'n'}, {0x84, 'r'}, {0x85, 'q'}, {0x86, 'k'},
  };
  for (const Case& c : both_ways) {
    SCOPED_TRACE(c.letter);
    EXPECT_EQ(PIECECHR(c.code), c.letter);
    EXPECT_EQ(PIECECODE(c.letter), c.code);
  }
  // Codes with no type, an unknown type or stray high bits print as a blank, and letters that name
  // no piece give 0.
  for (int code : {0x00, 0x07, 0x87, 0x0F, 0xF0, 0xFF, 0x80, 0x08})
    EXPECT_EQ(PIECECHR(static_cast<uint8_t>(code)), ' ') << code;
  for (char letter : {'x', ' ', 'A', 'l', '1', '\0', 'Z'})
    EXPECT_EQ(PIECECODE(letter), 0) << int(letter);
  // Colour bits: an empty square shares White's, a border cell matches neither side.
  EXPECT_EQ(kEmpty & 0xF0, kWhite);
  // A border cell's colour bits are all set, so comparing them with kBlack never takes it for a
  // Black piece.
  EXPECT_EQ(kBorder & 0xF0, 0xF0);
  EXPECT_NE(kBorder & 0xF0, kBlack);
}

TEST(Board, CheckerReportsEveryProblem) {
  Board b;
  board_from_string(b, kInitialBoardString);
  // Three faults at once; board_ok must name each, not only the first.
  b[0] = 0;      // a border cell
  b[65] = 0x07;  // no piece
  b[66] = 0x41;  // stray colour bits
  const std::string problems = board_ok(b);
  EXPECT_NE(problems.find("border cell 0"), std::string::npos) << problems;
  EXPECT_NE(problems.find("square 65"), std::string::npos) << problems;
  EXPECT_NE(problems.find("square 66"), std::string::npos) << problems;
}

TEST(MoveRecord, RowImageFieldsLieBackToBack) {
  // Each text field is one byte wider than its text, for the terminator. FRS holds 64 letters, SRC
  // and DST two hex digits, DN ten characters, AN six, FLAG and NOTENUM five, which makes the row
  // image 107 bytes.
  EXPECT_EQ(offsetof(MoveRecord, FRS), 0u);
  EXPECT_EQ(offsetof(MoveRecord, TURN), 65u);
  EXPECT_EQ(offsetof(MoveRecord, SRC), 67u);
  EXPECT_EQ(offsetof(MoveRecord, DST), 70u);
  EXPECT_EQ(offsetof(MoveRecord, DN), 73u);
  EXPECT_EQ(offsetof(MoveRecord, AN), 84u);
  EXPECT_EQ(offsetof(MoveRecord, PM), 91u);
  EXPECT_EQ(offsetof(MoveRecord, PC), 93u);
  EXPECT_EQ(offsetof(MoveRecord, FLAG), 95u);
  EXPECT_EQ(offsetof(MoveRecord, NOTENUM), 101u);
  EXPECT_EQ(kMoveRowImageSize, 107u);
}

TEST(MoveRecord, FlagWordText) {
  struct Case {
    const char* name;
    uint32_t flags;
    const char* text;
  };
  // flag_text writes the flag word as five hex digits, so kCastleKingSide reads "01000", which is
  // 0x1000, and hex_value returns the same number.
  const Case cases[] = {
      {"plain move", 0, "00000"},
      {"queen promotion", kPromoQueen, "00600"},
      {"king's side castling", kCastleKingSide, "01000"},
      {"queen's side castling", kCastleQueenSide, "00800"},
      {"en passant toward the a-file", kEnPassant | kEnPassantLeft, "06000"},
      {"checkmate", kResultCheckmate, "00040"},
      {"draw", kResultDraw, "00060"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char text[6];
    flag_text(c.flags, text);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(hex_value(text), c.flags);
  }
}

TEST(MoveRecord, FieldsAreBlankPaddedAndCut) {
  MoveRecord r;
  // Filling with 'Z' first shows that clear_record sets each field instead of relying on earlier
  // contents.
  std::memset(&r, 'Z', sizeof r);
  clear_record(r);
  EXPECT_EQ(std::string(r.FRS), kBlankPosition);
  EXPECT_STREQ(r.TURN, " ");
  EXPECT_STREQ(r.DN, "          ");
  EXPECT_STREQ(r.AN, "      ");
  EXPECT_STREQ(r.FLAG, "00000");
  EXPECT_STREQ(r.NOTENUM, "00000");
  EXPECT_EQ(r.stored, 0);
  EXPECT_EQ(r.flags, 0u);

  // set_field pads a short text with blanks to the width, cuts a long one at the width, and treats
  // null as empty.
  set_field(r.DN, 10, "N-KB3");
  EXPECT_STREQ(r.DN, "N-KB3     ");
  set_field(r.AN, 6, "Nf3xe5+long");
  EXPECT_STREQ(r.AN, "Nf3xe5");
  set_field(r.PC, 1, nullptr);
  EXPECT_STREQ(r.PC, " ");
  // Neighbouring fields are untouched by a cut text.
  EXPECT_STREQ(r.PM, " ");
}

TEST(MoveRecord, EncodeAndDecodeKeepTextAndValuesInStep) {
  MoveRecord r;
  clear_record(r);
  r.src = 85;
  r.dst = 65;
  r.flags = kCastleKingSide;
  encode_record(r);
  EXPECT_STREQ(r.SRC, "55");
  EXPECT_STREQ(r.DST, "41");
  EXPECT_STREQ(r.FLAG, "01000");

  MoveRecord back;
  clear_record(back);
  std::memcpy(back.SRC, r.SRC, sizeof r.SRC);
  // Copying three bytes brings the terminator along; 0x5F is 95, the square e1.
  std::memcpy(back.DST, "5F", 3);  // upper-case digits read back too
  std::memcpy(back.FLAG, r.FLAG, sizeof r.FLAG);
  decode_record(back);
  EXPECT_EQ(back.src, 85);
  EXPECT_EQ(back.dst, 95);
  EXPECT_EQ(back.flags, kCastleKingSide);
}

}  // namespace
}  // namespace kly::chess
