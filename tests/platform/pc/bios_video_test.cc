// The video BIOS in both modes: character cells drawn plainly and by exclusive-or, teletype control
// characters, wrapping and scrolling, the text shadow with its inverted mark, and the font.
#include "platform/pc/bios_video.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/pc/font_8x14.h"

namespace kly::platform {
namespace {

// EgaMemory holds the pixels, and BiosVideo draws cells into it while keeping a text shadow of
// character, colour and inverted mark.
class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override { video.set_mode(kModeGraphics); }

  int cell_pixel(int row, int col, int dx, int dy) const {
    // A cell is 8 pixels wide and kFontHeight tall, so cell (row, col) starts at pixel (col * 8,
    // row * kFontHeight).
    return ega.pixel(col * 8 + dx, row * kFontHeight + dy);
  }
  static bool glyph_bit(uint8_t ch, int dx, int dy) {
    // One font byte per glyph row, with the leftmost pixel in bit 7, so pixel dx is bit 7 - dx.
    return (font_8x14()[ch * kFontBytesPerChar + dy] >> (7 - dx)) & 1;
  }
  // Paints every pixel of the screen with a pattern of all 16 colours.
  void paint_pattern() {
    for (int y = 0; y < kScreenHeight; ++y) {
      // (x * 7 + y * 3) % 16 gives neighbouring pixels different colours, so any pixel a write
      // wrongly changes shows up.
      for (int x = 0; x < kScreenWidth; ++x) ega.set_pixel(x, y, (x * 7 + y * 3) % 16);
    }
  }
  std::vector<int> pixels() const {
    std::vector<int> v;
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) v.push_back(ega.pixel(x, y));
    }
    return v;
  }
  void type(const std::string& s, uint8_t colour = 7) {
    for (char c : s) video.teletype(static_cast<uint8_t>(c), colour);
  }
  std::string row_text(int row) const { return video.text_row_utf8(row); }

  EgaMemory ega;
  BiosVideo video{ega};
};

// A plain write sets every pixel of the cell: glyph pixels take colour 14 and all others become 0,
// whatever the pattern held.
TEST_F(VideoTest, PlainWriteCoversTheWholeCellGlyphInColourRestBlack) {
  paint_pattern();
  video.set_cursor(10, 20);
  video.write_chars('A', 14, 1);
  for (int dy = 0; dy < kFontHeight; ++dy) {
    for (int dx = 0; dx < 8; ++dx) {
      ASSERT_EQ(cell_pixel(10, 20, dx, dy), glyph_bit('A', dx, dy) ? 14 : 0) << dx << "," << dy;
    }
  }
  // The neighbours keep the pattern.
  EXPECT_EQ(cell_pixel(10, 21, 0, 0), ((21 * 8) * 7 + 140 * 3) % 16);
}

// Bit 7 of the colour selects exclusive-or. Glyph pixels are xored with the low four bits, and
// pixels outside the glyph keep the pattern. A second identical write puts back every pixel.
TEST_F(VideoTest, ExclusiveOrWriteFlipsGlyphPixelsInTheColourPlanesOnly) {
  struct Case {
    const char* name;
    uint8_t ch;
    uint8_t colour;
  };
  const Case cases[] = {{"full block white", 219, 0x87},
                        {"letter light red", 'K', 0x8C},
                        {"shade bright white", 177, 0x8F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    paint_pattern();
    const std::vector<int> before = pixels();
    video.set_cursor(3, 55);
    video.write_chars(c.ch, c.colour, 12);
    for (int col = 55; col < 67; ++col) {
      for (int dy = 0; dy < kFontHeight; ++dy) {
        for (int dx = 0; dx < 8; ++dx) {
          // The saved pixels are row-major: pixel y times kScreenWidth plus x.
          const int old = before[(3 * kFontHeight + dy) * kScreenWidth + col * 8 + dx];
          const int want = glyph_bit(c.ch, dx, dy) ? old ^ (c.colour & 0x0F) : old;
          ASSERT_EQ(cell_pixel(3, col, dx, dy), want);
        }
      }
    }
    // Column 67 is the first cell past the 12 written and stays untouched.
    EXPECT_EQ(cell_pixel(3, 67, 0, 0), before[3 * kFontHeight * kScreenWidth + 67 * 8]);
    video.write_chars(c.ch, c.colour, 12);
    EXPECT_EQ(pixels(), before);
  }
}

// An exclusive-or full block over text leaves the shadow's character and only sets the inverted
// mark, so row_text still reads "P-K4". A blank black cell xored with colour 7 turns white.
TEST_F(VideoTest, HighlightBarMarksCellsInvertedAndKeepsTheirCharacters) {
  video.set_cursor(3, 55);
  type("P-K4");
  const std::vector<int> before = pixels();
  video.set_cursor(3, 55);
  video.write_chars(219, 0x87, 12);
  EXPECT_EQ(video.cell(3, 55).ch, 'P');
  EXPECT_TRUE(video.cell(3, 55).inverted);
  EXPECT_TRUE(video.cell(3, 66).inverted);
  EXPECT_FALSE(video.cell(3, 67).inverted);
  EXPECT_EQ(video.cell(3, 60).ch, ' ');
  EXPECT_EQ(row_text(3).substr(55, 4), "P-K4");
  EXPECT_EQ(cell_pixel(3, 60, 0, 0), 7);  // the blank cell is white now
  video.write_chars(219, 0x87, 12);
  EXPECT_FALSE(video.cell(3, 55).inverted);
  EXPECT_EQ(pixels(), before);
  // A plain write over an inverted cell replaces it and clears the mark.
  video.write_chars(219, 0x87, 1);
  video.write_chars('x', 2, 1);
  EXPECT_FALSE(video.cell(3, 55).inverted);
  EXPECT_EQ(video.cell(3, 55).ch, 'x');
  EXPECT_EQ(video.cell(3, 55).colour, 2);
}

// write_chars leaves the cursor where it was and runs on past column 79. From (22, 75), eight
// characters fill columns 75 to 79 and then columns 0 to 2 of row 23.
TEST_F(VideoTest, RepeatedWriteLeavesTheCursorAndContinuesOnTheNextRow) {
  video.set_cursor(22, 75);
  video.write_chars('#', 3, 8);
  EXPECT_EQ(video.cursor_row(), 22);
  EXPECT_EQ(video.cursor_col(), 75);
  EXPECT_EQ(row_text(22).substr(74), " #####");
  EXPECT_EQ(row_text(23).substr(0, 4), "### ");
  video.set_cursor(24, 78);
  // From (24, 78) only two cells remain, so the other eight are dropped without scrolling.
  video.write_chars('z', 3, 10);  // stops at the end of the screen
  EXPECT_EQ(row_text(24).substr(76), "  zz");
  video.set_cursor(0, 0);
  video.write_chars('q', 3, 0);
  EXPECT_EQ(video.cell(0, 0).ch, ' ');
  // Column 100 counts on from row 5: 100 - 80 = 20, so the two characters land in columns 20 and
  // 21 of row 6.
  video.set_cursor(5, 100);  // past column 79: on into row 6 at column 20
  video.write_chars('w', 3, 2);
  EXPECT_EQ(row_text(6).substr(19, 4), " ww ");
  video.set_cursor(30, 0);  // below the screen: nothing
  video.write_chars('v', 3, 100);
  EXPECT_EQ(video.text_screen_utf8().find('v'), std::string::npos);
}

TEST_F(VideoTest, TeletypeControlCharactersWrapAndScroll) {
  struct Case {
    const char* name;
    int row, col;
    const char* input;
    int want_row, want_col;
    int cell_row, cell_col;  // a cell that must hold want_ch afterwards
    char want_ch;
  };
  // Each case starts at (row, col), types input, and checks the cursor and one cell. On the bottom
  // row a line feed or a wrap scrolls, so the character drawn there ends up on row 23 while the
  // cursor stays on row 24.
  const Case cases[] = {
      {"characters advance", 0, 0, "ab", 0, 2, 0, 1, 'b'},
      {"carriage return", 5, 10, "x\r", 5, 0, 5, 10, 'x'},
      {"line feed keeps the column", 5, 10, "\n", 6, 10, 6, 10, ' '},
      {"backspace moves back without erasing", 5, 10, "y\b\b", 5, 9, 5, 10, 'y'},
      {"backspace stops at column 0", 5, 0, "\b", 5, 0, 5, 0, ' '},
      {"bell neither moves nor draws", 5, 10, "\a", 5, 10, 5, 10, ' '},
      {"wrap after column 79", 3, 79, "xy", 4, 1, 4, 0, 'y'},
      {"line feed on row 24 scrolls", 24, 7, "m\n", 24, 8, 23, 7, 'm'},
      {"wrap at the bottom right scrolls", 24, 79, "z", 24, 0, 23, 79, 'z'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // set_mode clears the screen, shadow and cursor between cases but not the bell count, so the
    // final check sees the one bell.
    video.set_mode(kModeGraphics);
    video.set_cursor(static_cast<uint8_t>(c.row), static_cast<uint8_t>(c.col));
    type(c.input);
    EXPECT_EQ(video.cursor_row(), c.want_row);
    EXPECT_EQ(video.cursor_col(), c.want_col);
    EXPECT_EQ(video.cell(c.cell_row, c.cell_col).ch, c.want_ch);
  }
  EXPECT_EQ(video.bells(), 1);
}

// A line feed on row 24 scrolls both the shadow and the pixels. Row 1's "top" moves to row 0, and
// the new row 24 is blank text over black pixels.
TEST_F(VideoTest, ScrollMovesTextAndPixelsUpOneRow) {
  video.set_cursor(1, 0);
  type("top", 14);
  video.set_cursor(24, 0);
  type("bottom", 12);
  const int lit = cell_pixel(24, 0, 1, 5);  // a pixel of 'b'
  // ASSERT makes sure the chosen pixel of 'b' is lit, so the check after the scroll tests
  // something.
  ASSERT_EQ(lit, 12);
  type("\n");
  EXPECT_EQ(row_text(0).substr(0, 4), "top ");
  EXPECT_EQ(row_text(23).substr(0, 7), "bottom ");
  EXPECT_EQ(row_text(24), std::string(80, ' '));
  EXPECT_EQ(cell_pixel(23, 0, 1, 5), 12);
  for (int dy = 0; dy < kFontHeight; ++dy) {
    for (int dx = 0; dx < 8; ++dx) ASSERT_EQ(cell_pixel(24, 0, dx, dy), 0);
  }
}

TEST_F(VideoTest, TeletypeDrawsInItsColourAndExclusiveOrWithBit7) {
  paint_pattern();
  video.set_cursor(0, 0);
  video.teletype('W', 10);
  for (int dy = 0; dy < kFontHeight; ++dy) {
    for (int dx = 0; dx < 8; ++dx) {
      ASSERT_EQ(cell_pixel(0, 0, dx, dy), glyph_bit('W', dx, dy) ? 10 : 0);
    }
  }
  video.set_cursor(0, 0);
  // Teletype follows the same bit 7 rule. The glyph drawn in 10 and xored with 10 leaves the cell
  // black, while the shadow keeps 'W' and marks it inverted.
  video.teletype('W', 0x8A);  // the same glyph by exclusive-or: the cell is black again
  for (int dy = 0; dy < kFontHeight; ++dy) {
    for (int dx = 0; dx < 8; ++dx) ASSERT_EQ(cell_pixel(0, 0, dx, dy), 0);
  }
  EXPECT_EQ(video.cell(0, 0).ch, 'W');
  EXPECT_TRUE(video.cell(0, 0).inverted);
}

TEST_F(VideoTest, TextRowIsEightyCharactersWithCodePage437Forms) {
  video.set_cursor(7, 0);
  for (uint8_t ch : {uint8_t{177}, uint8_t{219}, uint8_t{24}, uint8_t{25}, uint8_t{'A'}}) {
    video.teletype(ch, 7);
  }
  const std::string row = row_text(7);
  // The four graphics characters take three UTF-8 bytes each, so the five cells fill 4 * 3 + 1 =
  // 13 bytes, and the other 75 cells are spaces.
  EXPECT_EQ(row.substr(0, 13), "\u2592\u2588\u2191\u2193A");
  EXPECT_EQ(row.substr(13), std::string(75, ' '));
  std::string screen = video.text_screen_utf8();
  // The whole-screen text ends each of the 25 rows, the last one included, with a newline.
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 25);
}

// Setting the mode again, even the same one, resets the cursor to (0, 0), blanks the shadow and
// blacks every pixel.
TEST_F(VideoTest, SetModeClearsScreenShadowAndCursor) {
  paint_pattern();
  video.set_cursor(9, 9);
  type("abc", 4);
  video.set_mode(kModeGraphics);
  EXPECT_EQ(video.mode(), kModeGraphics);
  EXPECT_EQ(video.cursor_row(), 0);
  EXPECT_EQ(video.cursor_col(), 0);
  EXPECT_EQ(row_text(9), std::string(80, ' '));
  EXPECT_EQ(pixels(), std::vector<int>(kScreenWidth * kScreenHeight, 0));
}

// In text mode teletype keeps the cell's attribute and ignores the colour passed. With 0x1E the
// glyph is drawn in the low nibble, 14, on the high nibble, 1.
TEST_F(VideoTest, TextModeTeletypeKeepsTheCellAttribute) {
  video.set_mode(kModeText);
  EXPECT_EQ(video.mode(), kModeText);
  video.set_cursor(0, 0);
  video.write_chars(' ', 0x1E, 3);  // yellow on blue
  video.teletype('H', 12);
  EXPECT_EQ(video.cell(0, 0).colour, 0x1E);
  for (int dy = 0; dy < kFontHeight; ++dy) {
    for (int dx = 0; dx < 8; ++dx) {
      ASSERT_EQ(cell_pixel(0, 0, dx, dy), glyph_bit('H', dx, dy) ? 14 : 1);
    }
  }
  video.teletype('i', 12);
  video.teletype('!', 12);
  video.teletype('?', 12);
  // Column 3 lies past the three cells written with 0x1E, so it keeps the attribute left by
  // set_mode: 7 on 0.
  EXPECT_EQ(video.cell(0, 3).colour, 0x07);  // a cleared text cell: white on black
  EXPECT_EQ(cell_pixel(0, 3, 3, 2), glyph_bit('?', 3, 2) ? 7 : 0);
}

TEST(Font, AddressAndBytesPerCharacter) {
  EgaMemory ega;
  BiosVideo video(ega);
  // The font address points at the same 14-byte-per-character table that font_8x14 returns.
  EXPECT_EQ(video.font_bytes_per_char(), 14);
  EXPECT_EQ(video.font_address(), font_8x14());
}

TEST(Font, EveryCharacterTheScreensWriteHasItsOwnDistinctGlyph) {
  std::set<std::vector<uint8_t>> seen;
  // The two arrows, the shade, the full block and the printable characters after the blank: every
  // one must have a non-empty glyph differing from all the others.
  std::vector<int> wanted = {24, 25, 177, 219};
  for (int c = 33; c <= 126; ++c) wanted.push_back(c);
  for (int c : wanted) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(font_has_glyph(static_cast<uint8_t>(c)));
    const uint8_t* g = font_8x14() + c * kFontBytesPerChar;
    std::vector<uint8_t> rows(g, g + kFontBytesPerChar);
    EXPECT_NE(rows, std::vector<uint8_t>(kFontBytesPerChar, 0));
    // insert reports false when the same row bytes were already seen.
    EXPECT_TRUE(seen.insert(rows).second) << "same picture as another character";
  }
}

// Bit 0 is the rightmost pixel. Keeping it clear leaves a gap between neighbouring cells; only '_'
// runs through.
TEST(Font, LettersAndDigitsLeaveTheRightColumnClear) {
  for (int c = 33; c <= 126; ++c) {
    SCOPED_TRACE(c);
    if (c == '_') continue;  // the underline runs through
    for (int r = 0; r < kFontBytesPerChar; ++r) EXPECT_EQ(font_8x14()[c * 14 + r] & 1, 0) << r;
  }
}

TEST(Font, BlocksShadeBlankAndArrows) {
  const uint8_t* f = font_8x14();
  for (int r = 0; r < 14; ++r) {
    SCOPED_TRACE(r);
    // The full block lights all 14 rows, and the blank and character 0 are empty.
    EXPECT_EQ(f[219 * 14 + r], 0xFF);
    EXPECT_EQ(f[' ' * 14 + r], 0x00);
    EXPECT_EQ(f[0 * 14 + r], 0x00);
    // The shade alternates 0xAA and 0x55 row by row, each row the inverse of the one above: a
    // checkerboard.
    EXPECT_TRUE(f[177 * 14 + r] == 0xAA || f[177 * 14 + r] == 0x55);
    if (r > 0) {
      EXPECT_EQ(f[177 * 14 + r], static_cast<uint8_t>(~f[177 * 14 + r - 1]));
    }
  }
  // The down arrow is the up arrow upside down.
  std::vector<uint8_t> up(f + 24 * 14, f + 25 * 14), down(f + 25 * 14, f + 26 * 14);
  while (!up.empty() && up.back() == 0) up.pop_back();
  while (!up.empty() && up.front() == 0) up.erase(up.begin());
  while (!down.empty() && down.back() == 0) down.pop_back();
  while (!down.empty() && down.front() == 0) down.erase(down.begin());
  // With the empty rows trimmed from both ends, the up arrow's rows equal the down arrow's in
  // reverse order.
  EXPECT_EQ(up, std::vector<uint8_t>(down.rbegin(), down.rend()));
  EXPECT_GT(up.front(), 0);
  // The first drawn row of the up arrow has fewer lit pixels than its fourth, so it narrows toward
  // the top.
  EXPECT_LT(__builtin_popcount(up.front()), __builtin_popcount(up[3]));  // the point is at the top
}

}  // namespace
}  // namespace kly::platform
