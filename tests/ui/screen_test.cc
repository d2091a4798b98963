// The screen layer on the emulated PC: exclusive-or drawing, glyphs into chosen planes, the block
// cursor, the formatted print and the routines that clear or draw the fixed areas.
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc/pc.h"
#include "support/scripted_keys.h"
#include "ui/banner.h"

namespace kly::ui {
namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;

std::vector<uint8_t> snapshot(const platform::Pc& pc) {
  std::vector<uint8_t> px(kScreenWidth * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) px[y * kScreenWidth + x] = static_cast<uint8_t>(pc.ega.pixel(x, y));
  return px;
}

// Every pixel a different mix of colours, so a write that touches the wrong plane shows.
void fill_pattern(platform::Pc& pc) {
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) pc.ega.set_pixel(x, y, (x * 3 + y * 5) % 16);
}

bool glyph_bit(const platform::Pc& pc, uint8_t ch, int row, int bit) {
  return pc.video.font_address()[ch * pc.video.font_bytes_per_char() + row] & (0x80 >> bit);
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { GRAPHMODE(pc); }
  platform::Pc pc;
};

// Setting graphics mode again over the coloured pattern must leave every pixel at colour 0, so the
// mode switch also clears the screen; mode 0x10 is graphics and mode 3 is text.
TEST_F(ScreenTest, GraphModeClearsAndTextModeSwitches) {
  fill_pattern(pc);
  GRAPHMODE(pc);
  EXPECT_EQ(pc.video.mode(), 0x10);
  const std::vector<uint8_t> px = snapshot(pc);
  EXPECT_EQ(std::count(px.begin(), px.end(), 0), static_cast<long>(px.size()));
  TEXTMODE(pc);
  EXPECT_EQ(pc.video.mode(), 3);
}

TEST_F(ScreenTest, HiliteTwiceRestoresTheRow) {
  struct Case {
    const char* name;
    int column_flag, row, bar_column;
  };
  // Flag 0 puts the 12-cell bar at column 55, and any non-zero flag puts it at column 67.
  const Case cases[] = {
      {"left column, row 3", 0, 3, 55},
      {"right column, row 0", 1, 0, 67},
      {"any non-zero flag is the right column", 5, 6, 67},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GRAPHMODE(pc);
    SETCURSOR(pc, c.row, 50);
    // Padding to 30 columns fills cells 50 to 79, so both bars lie over written cells, some
    // holding text and some blanks.
    PRINTCLR(pc, 7, "%-30s", "1. P-K4      P-K4");
    const std::vector<uint8_t> before = snapshot(pc);

    HILITE(pc, c.column_flag, c.row);
    // A blank cell of the bar turns white; the cells beside the bar keep their pixels.
    const int y = 14 * c.row + 6;
    int changed = 0;
    for (int x = 0; x < kScreenWidth; ++x) {
      const bool in_bar = x >= 8 * c.bar_column && x < 8 * (c.bar_column + 12);
      if (!in_bar) {
        EXPECT_EQ(pc.ega.pixel(x, y), before[y * kScreenWidth + x]) << "x " << x;
      } else if (pc.ega.pixel(x, y) != before[y * kScreenWidth + x]) {
        ++changed;
      }
    }
    // The highlight is exclusive-or, so each pixel of the bar's pixel row changes: 12 cells of 8
    // pixels is 96.
    EXPECT_EQ(changed, 96);  // every pixel of the 12 cells' pixel row flips
    // Column bar_column + 3 is index 8 of the printed text for the left bar (a blank) and padding
    // for the right bar, so the cell was black and becomes 7.
    EXPECT_EQ(pc.ega.pixel(8 * (c.bar_column + 3) + 4, y), 7);  // a blank cell, now white

    // A second exclusive-or with the same bar undoes the first.
    HILITE(pc, c.column_flag, c.row);
    EXPECT_TRUE(snapshot(pc) == before);
  }
}

TEST_F(ScreenTest, PutGlyphWritesOnlyTheChosenPlanes) {
  struct Case {
    const char* name;
    uint8_t planes;
  };
  const Case cases[] = {
      {"no planes: nothing written", 0}, {"planes 1, 2, 4: white, plane 8 kept", 7},
      {"all planes", 15},                {"plane 8 only", 8},
      {"planes 1 and 4", 5},             {"bits above plane 8 are not planes", 0xF2},
  };
  const uint8_t ch = '8';
  const int byte_col = 10, pixel_row = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fill_pattern(pc);
    const std::vector<uint8_t> before = snapshot(pc);
    PUTGLYPH(pc, byte_col, pixel_row, ch, c.planes);
    const std::vector<uint8_t> after = snapshot(pc);
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) {
        const uint8_t old = before[y * kScreenWidth + x];
        uint8_t want = old;
        // Byte column 10 covers pixels 80 to 87, and the glyph covers 14 pixel rows starting at
        // 100.
        const bool in_block = x / 8 == byte_col && y >= pixel_row && y < pixel_row + 14;
        if (in_block) {
          // Only the low four bits are planes, so 0xF2 acts as 2. Chosen planes are cleared, then
          // set where the glyph bit is on. For example, old 13 with planes 5 gives 13 where the
          // bit is on and 8 where it is off.
          const uint8_t p = c.planes & 0x0F;
          want = static_cast<uint8_t>((old & ~p) | (glyph_bit(pc, ch, y - pixel_row, x % 8) ? p : 0));
        }
        ASSERT_EQ(after[y * kScreenWidth + x], want) << "x " << x << " y " << y;
      }
  }
}

TEST_F(ScreenTest, PutGlyphInPlanesOfAColourDrawsThatColourOnBlack) {
  // SetUp left the screen black, so writing planes 4 and 8 gives colour 12 on glyph bits and 0
  // elsewhere.
  PUTGLYPH(pc, 0, 25, 'A', 12);
  int lit = 0;
  for (int y = 25; y < 39; ++y)
    for (int x = 0; x < 8; ++x) {
      const int want = glyph_bit(pc, 'A', y - 25, x) ? 12 : 0;
      EXPECT_EQ(pc.ega.pixel(x, y), want);
      lit += want != 0;
    }
  // More than 10 lit pixels shows the glyph is not blank, so the checks above are not vacuous.
  EXPECT_GT(lit, 10);
}

TEST_F(ScreenTest, GetKeyCurShowsTheBlockOnlyWhileWaiting) {
  SETCURSOR(pc, 23, 13);
  PRINTCLR(pc, 7, "Enter Move : ");
  const std::vector<uint8_t> before = snapshot(pc);
  int colour_while_waiting = -1;
  // The callback runs while GETKEYCUR waits. "Enter Move : " is 13 characters from column 13, so
  // the cursor is in cell (23, 26), sampled at x 211, y 328.
  test::ScriptedKeys keys({0x1E61}, [&](std::size_t) {
    colour_while_waiting = pc.ega.pixel(8 * 26 + 3, 14 * 23 + 6);
  });
  pc.keyboard.set_source(&keys);

  EXPECT_EQ(GETKEYCUR(pc), 0x1E61);
  EXPECT_EQ(colour_while_waiting, 7);  // the white block at the cursor, cell (23, 26)
  // Once the key is returned, the block is gone and the screen matches the snapshot.
  EXPECT_TRUE(snapshot(pc) == before);
  EXPECT_EQ(pc.video.cursor_row(), 23);
  EXPECT_EQ(pc.video.cursor_col(), 26);
  EXPECT_FALSE(pc.video.cell(23, 26).inverted);
}

TEST_F(ScreenTest, GetKeyAndAnyKeyTakeOneKeyEach) {
  test::ScriptedKeys keys({platform::key::kF10, platform::key::kEnter, 0x2E63});
  pc.keyboard.set_source(&keys);
  EXPECT_EQ(GETKEY(pc), platform::key::kF10);
  wait_any_key(pc);
  // wait_any_key takes Enter alone, leaving 0x2E63 for the next GETKEY.
  EXPECT_EQ(keys.handed_out(), 2u);
  EXPECT_EQ(GETKEY(pc), 0x2E63);
}

TEST_F(ScreenTest, PrintClrFormatsAtTheCursorAndCutsLongTexts) {
  SETCURSOR(pc, 23, 0);
  // The formatted text is 47 characters, so the cursor ends at column 47 and columns 47 and 48
  // stay blank.
  PRINTCLR(pc, 12, "Error #%d in %s, press any key to continue", 7, "ADDAMOVE");
  EXPECT_EQ(pc.video.text_row_utf8(23).substr(0, 49),
            "Error #7 in ADDAMOVE, press any key to continue  ");
  EXPECT_EQ(pc.video.cell(23, 0).colour, 12);
  EXPECT_EQ(pc.video.cursor_col(), 47);

  // 200 characters: only the first 159 are written (row 0 whole, row 1 up to column 78).
  GRAPHMODE(pc);
  // 200 characters: the first 80 fill row 0 and the next 79 go into row 1; the rest are not
  // written.
  const std::string long_text(200, 'x');
  PRINTCLR(pc, 7, "%s", long_text.c_str());
  EXPECT_EQ(pc.video.text_row_utf8(0), std::string(80, 'x'));
  EXPECT_EQ(pc.video.text_row_utf8(1), std::string(79, 'x') + " ");
  EXPECT_EQ(pc.video.text_row_utf8(2), std::string(80, ' '));
}

TEST_F(ScreenTest, SetCursorKeepsOnlyTheLowBytes) {
  // 0x105 is kept as 5 and 0x209 as 9.
  SETCURSOR(pc, 0x100 + 5, 0x200 + 9);
  EXPECT_EQ(pc.video.cursor_row(), 5);
  EXPECT_EQ(pc.video.cursor_col(), 9);
  // PUTSTR moves the cursor past "ab" to 11; PUTCELLS writes "zzz" at 11 to 13 without moving it.
  PUTSTR(pc, "ab", 7);
  EXPECT_EQ(pc.video.cursor_col(), 11);
  PUTCELLS(pc, 'z', 7, 3);
  EXPECT_EQ(pc.video.cursor_col(), 11);
  EXPECT_EQ(pc.video.text_row_utf8(5).substr(9, 6), "abzzz ");
}

// The fixed areas: what each routine changes, cell by cell, on a screen full of colour 9.
TEST_F(ScreenTest, AreaRoutinesTouchExactlyTheirCells) {
  struct Case {
    const char* name;
    void (*run)(platform::Pc&);
    std::function<bool(int row, int col)> inside;
    uint8_t ch, colour;  // what an inside cell holds afterwards
  };
  const Case cases[] = {
      {"CLRMSGS", CLRMSGS, [](int r, int) { return r >= 22; }, ' ', 0},
      {"CLRUPPER", CLRUPPER, [](int r, int c) { return r <= 6 && c >= 50; }, ' ', 0},
      {"CLRLOWER", CLRLOWER, [](int r, int c) { return r >= 8 && r <= 20 && c >= 50; }, ' ', 0},
      {"DRAWSEPS", DRAWSEPS, [](int r, int c) { return (r == 7 || r == 21) && c >= 50; }, 177, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GRAPHMODE(pc);
    // Every cell gets the block character in colour 9, so each pixel outside a routine's area must
    // still read 9 afterwards.
    for (int row = 0; row < 25; ++row) {
      SETCURSOR(pc, row, 0);
      PUTCELLS(pc, kCharBlock, 9, 80);
    }
    c.run(pc);
    for (int row = 0; row < 25; ++row)
      for (int col = 0; col < 80; ++col) {
        const bool in = c.inside(row, col);
        ASSERT_EQ(pc.video.cell(row, col).ch, in ? c.ch : kCharBlock) << row << "," << col;
        for (int y = 14 * row; y < 14 * row + 14; ++y)
          for (int x = 8 * col; x < 8 * col + 8; ++x) {
            const int px = pc.ega.pixel(x, y);
            if (!in) {
              ASSERT_EQ(px, 9);
            } else {
              // Inside the area, blank cells are all 0, and separator cells hold character 177,
              // whose pixels are 0 or colour 8.
              ASSERT_TRUE(px == 0 || px == c.colour) << x << "," << y;
            }
          }
      }
  }
}

TEST_F(ScreenTest, BannerReplacesWhateverTheLowerPaneShowed) {
  UiContext ctx(pc);
  for (int row = 8; row <= 20; ++row) {
    SETCURSOR(pc, row, 50);
    // Thirty 'n' characters fill columns 50 to 79 of rows 8 to 20, so any cell the banner fails to
    // clear shows.
    PRINTCLR(pc, 7, "%s", std::string(30, 'n').c_str());
  }
  BANNER(ctx);
  for (int row = 8; row <= 20; ++row) {
    SCOPED_TRACE(row);
    const std::string pane = pc.video.text_row_utf8(row).substr(50);
    // Rows 17 to 19 hold the three banner lines; every other pane row must be blanked.
    if (row < 17 || row > 19) {
      EXPECT_EQ(pane, std::string(30, ' '));
      continue;
    }
    const std::string line = kBannerLines[row - 17];
    // One blank, the line, then 29 − size blanks make exactly 30 columns.
    EXPECT_EQ(pane, " " + line + std::string(29 - line.size(), ' '));
    EXPECT_EQ(pc.video.cell(row, 51).colour, kColourBanner);
  }
}

}  // namespace
}  // namespace kly::ui
