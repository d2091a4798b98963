// The board picture: square geometry in both orientations, every pixel of every square against the
// piece images and the colour settings, the labels, and the board string going in and out.
#include "ui/board_picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chess/board.h"
#include "platform/pc/pc.h"
#include "ui/piece_images.h"
#include "ui/screen.h"

namespace kly::ui {
namespace {

using chess::square_of;

// Bit x of row y in a piece image, counted from each byte's high bit: x = 10 reads byte 1 under
// mask 0x80 >> 2 = 0x20.
bool image_bit(int type, int x, int y) { return piece_image(type)[y][x / 8] & (0x80 >> (x % 8)); }

class BoardPictureTest : public ::testing::Test {
 protected:
  // Each test starts from freshly set graphics on its own pc, which ctx is bound to.
  void SetUp() override { GRAPHMODE(pc); }

  // Compares the 48 x 36 pixels at a square's place with what its piece and colours should give;
  // returns the number of wrong pixels.
  int wrong_pixels(int square, uint8_t code, int orientation) {
    // A square's place depends on orientation; the colours it should show do not.
    const SquareOrigin o = square_origin(square, orientation);
    // A square is light when rank + file is odd: a8 gives 1 + 8 = 9, light; a1 gives 1 + 1 = 2,
    // dark, matching the kSquareShade checks below.
    const bool light = (chess::rank_of(square) + chess::file_of(square)) % 2 == 1;
    // Only the low four bits count, one per EGA plane, so a setting above 15 is compared as it
    // would be drawn.
    const int square_colour = (light ? ctx.settings.light_squares : ctx.settings.dark_squares) & 15;
    // The 0x80 bit marks a Black piece; the piece type is in the low three bits.
    const int piece_colour =
        ((code & 0x80) ? ctx.settings.black_pieces : ctx.settings.white_pieces) & 15;
    int wrong = 0;
    for (int y = 0; y < 36; ++y)
      for (int x = 0; x < 48; ++x) {
        // An empty code (0) expects the square colour in every pixel, whatever the image for type
        // 0 holds.
        const bool piece = code != 0 && image_bit(code & 7, x, y);
        wrong += pc.ega.pixel(o.x + x, o.y + y) != (piece ? piece_colour : square_colour);
      }
    return wrong;
  }

  int wrong_pixels_on_board(int orientation) {
    int wrong = 0;
    for (int i = 0; i < 64; ++i) {
      // Indices 0 to 63 are turned into the board's own square numbers, which also hold border
      // cells (it has 120).
      const int sq = chess::square_of_index(i);
      wrong += wrong_pixels(sq, ctx.game.board[sq], orientation);
    }
    return wrong;
  }

  // The digit glyph at byte column 0 and the pixel row, in the colour, on black.
  bool digit_at(char digit, int pixel_row, int colour) {
    // Glyphs are 14 bytes apart, one per pixel row; the cast keeps a character with its high bit
    // set from giving a negative index.
    const uint8_t* glyph = pc.video.font_address() + static_cast<uint8_t>(digit) * 14;
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 8; ++x) {
        // Pixels the glyph leaves off must stay black (0), not the square or note colour.
        const int want = (glyph[y] & (0x80 >> x)) ? colour : 0;
        if (pc.ega.pixel(x, pixel_row + y) != want) return false;
      }
    return true;
  }

  platform::Pc pc;
  UiContext ctx{pc};
};

TEST_F(BoardPictureTest, SquareGeometryInBothOrientations) {
  struct Case {
    const char* name;
    int square, orientation, x, y;
  };
  // Squares are 48 by 36 pixels from (8, 14). White at the bottom, x = 8 + 48·(file − 1) and y =
  // 14 + 36·(8 − rank): e4 gives 200, 158. Turned, x = 8 + 48·(8 − file) and y = 14 + 36·(rank −
  // 1): e4 gives 152, 122.
  const Case cases[] = {
      {"a8 top left", square_of(1, 8), 0, 8, 14},
      {"h8 top right", square_of(8, 8), 0, 344, 14},
      {"a1 bottom left", square_of(1, 1), 0, 8, 266},
      {"h1 bottom right", square_of(8, 1), 0, 344, 266},
      {"e4", square_of(5, 4), 0, 200, 158},
      {"turned: h1 top left", square_of(8, 1), 1, 8, 14},
      {"turned: a8 bottom right", square_of(1, 8), 1, 344, 266},
      {"turned: a1 top right", square_of(1, 1), 1, 344, 14},
      {"turned: e4", square_of(5, 4), 1, 152, 122},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SquareOrigin o = square_origin(c.square, c.orientation);
    EXPECT_EQ(o.x, c.x);
    EXPECT_EQ(o.y, c.y);
    // The offset is a byte in one plane, 80 bytes a pixel row: e4 gives 158·80 + 200/8 = 12665.
    EXPECT_EQ(kSquareOffset[c.orientation][c.square], c.y * 80 + c.x / 8);
  }
  int light = 0;
  // Cells off the playing area have shade −1; playing squares have 1 for light and 0 for dark, so
  // the light ones add up to 32.
  for (int sq = 0; sq < 120; ++sq) {
    if (!chess::is_playing_square(sq)) {
      EXPECT_EQ(kSquareShade[sq], -1) << sq;
      continue;
    }
    light += kSquareShade[sq];
    // Neighbours along a rank differ in colour.
    if (chess::file_of(sq) < 8) {
      // sq + 1 is the next file on the same rank, so alternation along every rank is checked.
      EXPECT_NE(kSquareShade[sq], kSquareShade[sq + 1]) << sq;
    }
  }
  EXPECT_EQ(light, 32);
  EXPECT_EQ(kSquareShade[square_of(1, 8)], 1);
  EXPECT_EQ(kSquareShade[square_of(8, 1)], 1);
  EXPECT_EQ(kSquareShade[square_of(1, 1)], 0);
}

TEST_F(BoardPictureTest, StartingPositionInBothOrientations) {
  for (int orientation : {0, 1}) {
    SCOPED_TRACE(orientation == 0 ? "White at the bottom" : "Black at the bottom");
    // The screen is cleared again so the second orientation is not checked against pixels left by
    // the first.
    GRAPHMODE(pc);
    SETBOARD(ctx, chess::kInitialBoardString, orientation);
    EXPECT_EQ(wrong_pixels_on_board(orientation), 0);

    // The square drawn at the top left: a8's Black rook, or turned, h1's White rook; its corner
    // pixel is light either way.
    const int top_left_colour = orientation == 0 ? ctx.settings.black_pieces : ctx.settings.white_pieces;
    // Finds the first set pixel of the rook image, row by row; break leaves the inner loop and x
    // >= 0 stops the outer one.
    int x = -1, y = -1;
    for (int yy = 0; yy < 36 && x < 0; ++yy)
      for (int xx = 0; xx < 48; ++xx)
        if (image_bit(chess::kRook, xx, yy)) {
          x = xx;
          y = yy;
          break;
        }
    ASSERT_GE(x, 0);
    EXPECT_EQ(pc.ega.pixel(8 + x, 14 + y), top_left_colour);
    EXPECT_EQ(pc.ega.pixel(8, 14), ctx.settings.light_squares);

    // Labels: letters above the files, digits beside the ranks.
    const std::string letters = orientation == 0 ? "ABCDEFGH" : "HGFEDCBA";
    const std::string digits = orientation == 0 ? "87654321" : "12345678";
    for (int i = 0; i < 8; ++i) {
      // Letters sit on text row 0 at columns 3 + 6·i: a square is six 8-pixel columns wide and the
      // board starts at column 1.
      EXPECT_EQ(pc.video.cell(0, 3 + 6 * i).ch, letters[i]) << i;
      EXPECT_EQ(pc.video.cell(0, 3 + 6 * i).colour, ctx.settings.notes) << i;
      // Digits are drawn as pixels, not text cells: row 25 + 36·i puts a 14-row glyph 11 rows into
      // a 36-row square.
      EXPECT_TRUE(digit_at(digits[i], 25 + 36 * i, ctx.settings.notes)) << digits[i];
    }
  }
}

// Every piece on both square colours for every pair of piece and square colours: the four planes
// are written independently, so each combination must come out right.
TEST_F(BoardPictureTest, EveryColourPairPaintsPieceAndSquare) {
  // a8 is light and b8 dark.
  const int light_square = square_of(1, 8), dark_square = square_of(2, 8);
  for (int piece_colour = 0; piece_colour < 16; ++piece_colour)
    for (int square_colour = 0; square_colour < 16; ++square_colour) {
      SCOPED_TRACE("piece colour " + std::to_string(piece_colour) + " square colour " +
                   std::to_string(square_colour));
      ctx.settings.white_pieces = static_cast<uint8_t>(piece_colour);
      // Black gets the complement, so both piece colours run through all 16 values.
      ctx.settings.black_pieces = static_cast<uint8_t>(15 - piece_colour);
      ctx.settings.light_squares = static_cast<uint8_t>(square_colour);
      // Dark squares are kept five steps from light ones so the two never match.
      ctx.settings.dark_squares = static_cast<uint8_t>((square_colour + 5) % 16);
      // Types 1 to 6 rotate with the colours, so each piece type meets many colour pairs across
      // the 256 runs.
      const uint8_t type = static_cast<uint8_t>(1 + (piece_colour + square_colour) % 6);
      DRAWSQ(ctx, light_square, type, 0);
      DRAWSQ(ctx, dark_square, static_cast<uint8_t>(0x80 | type), 0);
      ASSERT_EQ(wrong_pixels(light_square, type, 0), 0);
      ASSERT_EQ(wrong_pixels(dark_square, static_cast<uint8_t>(0x80 | type), 0), 0);
    }
}

TEST_F(BoardPictureTest, DrawSquareRewritesTheWholeSquareAndNothingElse) {
  struct Case {
    const char* name;
    uint8_t code;
    uint8_t shown;  // the code the square should show
  };
  const Case cases[] = {
      {"White queen over old pixels", chess::kQueen, chess::kQueen},
      {"empty square", chess::kEmpty, chess::kEmpty},
      {"type 7 is no piece: empty", 0x87, chess::kEmpty},
      {"a border code is no piece: empty", chess::kBorder, chess::kEmpty},
      {"Black knight", 0x83, 0x83},
  };
  const int sq = square_of(4, 5);  // d5
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GRAPHMODE(pc);
    for (int y = 0; y < 350; ++y)
      for (int x = 0; x < 640; ++x) pc.ega.set_pixel(x, y, (x + y) % 16);
    DRAWSQ(ctx, sq, c.code, 0);
    EXPECT_EQ(wrong_pixels(sq, c.shown, 0), 0);
    const SquareOrigin o = square_origin(sq, 0);
    // The ring one pixel outside the square on each side must keep the pattern.
    for (int y : {o.y - 1, o.y + 36})
      for (int x = o.x - 1; x <= o.x + 48; ++x) EXPECT_EQ(pc.ega.pixel(x, y), (x + y) % 16);
    for (int x : {o.x - 1, o.x + 48})
      for (int y = o.y; y < o.y + 36; ++y) EXPECT_EQ(pc.ega.pixel(x, y), (x + y) % 16);
  }
}

TEST_F(BoardPictureTest, DrawSquareIgnoresBorderCells) {
  const platform::EgaMemory before = pc.ega;
  // Negative numbers, border cells and numbers past 119 must all leave video memory exactly as it
  // was.
  for (int sq : {-5, 0, 20, 29, 30, 99, 119, 120, 500}) DRAWSQ(ctx, sq, chess::kKing, 0);
  EXPECT_EQ(before.to_rgba(), pc.ega.to_rgba());
}

TEST_F(BoardPictureTest, BlackPiecesInTheDarkSquareColourShowOnlyTheirHoles) {
  // With piece and dark square in one colour, a Black piece on a dark square blends into it
  // completely.
  ctx.settings.black_pieces = ctx.settings.dark_squares;
  SETBOARD(ctx, chess::kInitialBoardString, 0);
  const int sq = square_of(1, 7);  // a7 is dark
  const SquareOrigin o = square_origin(sq, 0);
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 48; ++x) ASSERT_EQ(pc.ega.pixel(o.x + x, o.y + y), ctx.settings.dark_squares);
  EXPECT_EQ(wrong_pixels_on_board(0), 0);  // nothing else changes
}

TEST_F(BoardPictureTest, BoardStringGoesInAndComesBack) {
  struct Case {
    const char* name;
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"starting position", chess::kInitialBoardString, chess::kInitialBoardString},
      {"blank position", chess::kBlankPosition, chess::kBlankPosition},
      {"other characters become blanks",
       "rnbqkbnrpppp.ppp-------x----------1-----9-------PPPPPPPPRNBQKBNR",
       "rnbqkbnrpppp ppp                                PPPPPPPPRNBQKBNR"},
      {"a short string leaves the rest empty", "rnbqkbnr",
       "rnbqkbnr                                                        "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SETBOARD(ctx, c.in, 0);
    // 64 squares plus a terminator; the '#' fill shows any character BOARDSTR does not write.
    char out[65];
    std::memset(out, '#', sizeof out);
    chess::BOARDSTR(ctx.game.board, out);
    EXPECT_EQ(std::string(out), std::string(c.out));
    EXPECT_EQ(out[64], '\0');
    // An empty string from board_ok means the board passed its checks.
    EXPECT_EQ(chess::board_ok(ctx.game.board), "");
    EXPECT_EQ(wrong_pixels_on_board(0), 0);
  }
}

TEST_F(BoardPictureTest, PainterDrawsInTheContextOrientation) {
  // The painter is built once; each draw uses ctx.orientation as it is at that moment.
  BoardPainter painter(ctx);
  for (int orientation : {0, 1}) {
    SCOPED_TRACE(orientation);
    GRAPHMODE(pc);
    ctx.orientation = orientation;
    painter.draw_square(square_of(5, 4), 0x85);
    EXPECT_EQ(wrong_pixels(square_of(5, 4), 0x85, orientation), 0);
    // The other orientation's place for e4 is still black.
    const SquareOrigin other = square_origin(square_of(5, 4), 1 - orientation);
    // GRAPHMODE left the screen black, and e4's other place (152, 122 against 200, 158) does not
    // overlap it.
    EXPECT_EQ(pc.ega.pixel(other.x, other.y), 0);
  }
}

}  // namespace
}  // namespace kly::ui
