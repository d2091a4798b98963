// The BIOS video services the program calls, over the EGA memory: set and read the mode, the
// cursor, teletype output, the repeated character write (exclusive-or with bit 7 of the colour),
// and the 8 x 14 font. In mode 0x10 a character covers its whole 8 x 14 cell. Beside the pixels it
// keeps a shadow of the 80 x 25 text grid (the character and colour last written into each cell)
// so tests and tools can read the screen as text.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/pc/ega_memory.h"

namespace kly::platform {

inline constexpr int kTextRows = 25;
inline constexpr int kTextCols = 80;
inline constexpr int kFontHeight = 14;
inline constexpr uint8_t kModeGraphics = 0x10;  // 640 x 350, 16 colours
inline constexpr uint8_t kModeText = 0x03;      // 80 x 25 colour text

struct TextCell {
  uint8_t ch = ' ';
  uint8_t colour = 0;     // colour of the last plain write (in mode 3: the attribute)
  bool inverted = false;  // toggled by every exclusive-or write over the cell
};

class BiosVideo {
 public:
  explicit BiosVideo(EgaMemory& ega) : ega_(ega) {}

  // Service 0x00: mode 0x10 (640 x 350 graphics) or 3 (80 x 25 text). Clears the screen and the
  // text shadow, cursor to 0,0. Any other mode number is taken as mode 3.
  void set_mode(uint8_t mode);
  // Service 0x0F.
  uint8_t mode() const { return mode_; }

  // Services 0x02 and 0x03 (page 0). A position off the grid is kept as it is (see the writes).
  void set_cursor(uint8_t row, uint8_t col);
  uint8_t cursor_row() const { return row_; }
  uint8_t cursor_col() const { return col_; }

  // Service 0x0E: one character at the cursor in the colour; CR, LF, BS, BEL act as the BIOS does;
  // wraps at column 80 (also from a column past 79) and scrolls at row 25. In mode 3 the cell
  // keeps its attribute.
  void teletype(uint8_t ch, uint8_t colour);
  // Service 0x09: the character count times from the cursor on (continuing on the next rows, at
  // most to the end of the screen; a column past 79 counts on into the following rows, as in the
  // text buffer); the cursor does not move. Colour bit 7 in mode 0x10:
  // exclusive-or of the glyph pixels, the rest of each cell left as it was.
  void write_chars(uint8_t ch, uint8_t colour, int count);

  // Service 0x11/0x30, font 2: the 8 x 14 font, 14 bytes per character, 256 characters.
  const uint8_t* font_address() const;
  int font_bytes_per_char() const { return kFontHeight; }

  // REQUIRES: 0 <= row < kTextRows, 0 <= col < kTextCols.
  const TextCell& cell(int row, int col) const { return text_[row][col]; }
  // Row r of the text grid as UTF-8, exactly 80 characters, code page 437 forms outside 32..126.
  std::string text_row_utf8(int row) const;
  // All 25 rows, each followed by a line feed.
  std::string text_screen_utf8() const;
  // How often BEL has been written (the PC would have beeped).
  long bells() const { return bells_; }

  EgaMemory& ega() { return ega_; }
  const EgaMemory& ega() const { return ega_; }

 private:
  void draw_cell(int row, int col, uint8_t ch, uint8_t colour);
  void new_line();
  void scroll_up();

  EgaMemory& ega_;
  uint8_t mode_ = kModeText;
  uint8_t row_ = 0, col_ = 0;
  long bells_ = 0;
  std::array<std::array<TextCell, kTextCols>, kTextRows> text_{};
};

}  // namespace kly::platform
