// Whether the program reads typed text, told from the screen: the block cursor (one inverted cell
// at the cursor) against a list's highlight bar (a run of inverted cells) and a plain screen.
#include "platform/front/text_read.h"

#include <gtest/gtest.h>

#include "platform/pc/pc.h"

namespace kly::platform {
namespace {

constexpr uint8_t kXorWhite = 0x80 | 7;
constexpr uint8_t kBlock = 219;

class TextReadTest : public ::testing::Test {
 protected:
  TextReadTest() { pc.video.set_mode(kModeGraphics); }
  // Inverts count cells from (row, col) as the screens do (an exclusive-or block each), then
  // leaves the cursor at (cursor_row, cursor_col).
  void invert(int row, int col, int count) {
    pc.video.set_cursor(static_cast<uint8_t>(row), static_cast<uint8_t>(col));
    pc.video.write_chars(kBlock, kXorWhite, count);
  }
  void cursor(int row, int col) {
    pc.video.set_cursor(static_cast<uint8_t>(row), static_cast<uint8_t>(col));
  }
  Pc pc;
};

TEST_F(TextReadTest, TheBlockCursorAloneMeansText) {
  struct Case {
    const char* name;
    int row, col, count;  // the inverted run (count 0: none)
    int cursor_row, cursor_col;
    bool text;
  };
  const Case cases[] = {
      {"nothing inverted", 0, 0, 0, 23, 17, false},
      {"block cursor in the file-name field", 23, 17, 1, 23, 17, true},
      {"block cursor at the screen's left edge", 24, 0, 1, 24, 0, true},
      {"block cursor at the screen's right edge", 10, 79, 1, 10, 79, true},
      {"block cursor in a note", 12, 63, 1, 12, 63, true},
      {"the cursor beside the block", 23, 17, 1, 23, 18, false},
      {"highlight bar, cursor at its start", 3, 55, 12, 3, 55, false},
      {"highlight bar, cursor at its end", 3, 55, 12, 3, 66, false},
      {"highlight bar of the right column", 5, 67, 12, 5, 67, false},
      {"two inverted cells", 23, 40, 2, 23, 41, false},
      {"the cursor off the grid", 24, 79, 1, 25, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc.video.set_mode(kModeGraphics);
    if (c.count > 0) invert(c.row, c.col, c.count);
    cursor(c.cursor_row, c.cursor_col);
    EXPECT_EQ(reads_text(pc.video), c.text);
  }
}

TEST_F(TextReadTest, ABlockTakenAwayOrTextModeIsNoText) {
  invert(23, 17, 1);
  cursor(23, 17);
  ASSERT_TRUE(reads_text(pc.video));
  invert(23, 17, 1);  // the key came: the same exclusive-or takes the block away
  cursor(23, 17);
  EXPECT_FALSE(reads_text(pc.video));
  pc.video.set_mode(kModeText);
  cursor(0, 0);
  EXPECT_FALSE(reads_text(pc.video));
}

}  // namespace
}  // namespace kly::platform
