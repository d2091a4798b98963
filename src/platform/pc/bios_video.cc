// The video BIOS over the planar memory. A character cell is drawn straight into the four planes
// (the map-mask register is not touched): a plain write sets each plane to the glyph where the
// colour has the plane's bit and clears it elsewhere; an exclusive-or write flips the glyph's
// pixels in the planes of the colour. In mode 3 the cell gets the attribute's foreground and
// background.
#include "platform/pc/bios_video.h"

#include "platform/pc/cp437.h"
#include "platform/pc/font_8x14.h"

namespace kly::platform {

void BiosVideo::set_mode(uint8_t mode) {
  mode_ = (mode == kModeGraphics) ? kModeGraphics : kModeText;
  ega_.clear();
  const uint8_t blank_colour = (mode_ == kModeText) ? 0x07 : 0x00;
  for (auto& row : text_) row.fill(TextCell{' ', blank_colour, false});
  row_ = col_ = 0;
}

void BiosVideo::set_cursor(uint8_t row, uint8_t col) {
  row_ = row;
  col_ = col;
}

const uint8_t* BiosVideo::font_address() const { return font_8x14(); }

void BiosVideo::draw_cell(int row, int col, uint8_t ch, uint8_t colour) {
  if (row < 0 || row >= kTextRows || col < 0 || col >= kTextCols) return;
  TextCell& cell = text_[row][col];
  const bool exclusive = mode_ == kModeGraphics && (colour & 0x80);
  if (exclusive) {
    cell.inverted = !cell.inverted;
  } else {
    cell = TextCell{ch, colour, false};
  }
  const uint8_t* glyph = font_8x14() + ch * kFontBytesPerChar;
  const uint8_t fg = colour & 0x0F;
  const uint8_t bg = (mode_ == kModeText) ? static_cast<uint8_t>((colour >> 4) & 0x07) : 0;
  for (int i = 0; i < kFontHeight; ++i) {
    const uint32_t offset = static_cast<uint32_t>((row * kFontHeight + i) * kBytesPerRow + col);
    const uint8_t pattern = glyph[i];
    for (int p = 0; p < 4; ++p) {
      const uint8_t bit = static_cast<uint8_t>(1 << p);
      const uint8_t old = ega_.read(p, offset);
      uint8_t value;
      if (exclusive) {
        value = (fg & bit) ? static_cast<uint8_t>(old ^ pattern) : old;
      } else {
        value = static_cast<uint8_t>(((fg & bit) ? pattern : 0) | ((bg & bit) ? ~pattern : 0));
      }
      ega_.write_plane(p, offset, value);
    }
  }
}

void BiosVideo::new_line() {
  ++row_;
  if (row_ >= kTextRows) {
    scroll_up();
    row_ = kTextRows - 1;
  }
}

void BiosVideo::scroll_up() {
  ega_.scroll_up(kFontHeight, 0, kScreenHeight - 1);
  for (int r = 0; r + 1 < kTextRows; ++r) text_[r] = text_[r + 1];
  const uint8_t blank_colour = (mode_ == kModeText) ? 0x07 : 0x00;
  text_[kTextRows - 1].fill(TextCell{' ', blank_colour, false});
}

void BiosVideo::teletype(uint8_t ch, uint8_t colour) {
  switch (ch) {
    case 7:
      ++bells_;
      return;
    case 8:
      if (col_ > 0) --col_;
      return;
    case 10:
      new_line();
      return;
    case 13:
      col_ = 0;
      return;
    default:
      break;
  }
  if (col_ >= kTextCols) {
    col_ = 0;
    new_line();
  }
  if (row_ < kTextRows) {
    const uint8_t c = (mode_ == kModeText) ? text_[row_][col_].colour : colour;
    draw_cell(row_, col_, ch, c);
  }
  ++col_;
  if (col_ >= kTextCols) {
    col_ = 0;
    new_line();
  }
}

void BiosVideo::write_chars(uint8_t ch, uint8_t colour, int count) {
  // Cells follow each other as in the text buffer: row by row, up to the end of the screen.
  int pos = row_ * kTextCols + col_;
  for (int i = 0; i < count && pos < kTextRows * kTextCols; ++i, ++pos) {
    draw_cell(pos / kTextCols, pos % kTextCols, ch, colour);
  }
}

std::string BiosVideo::text_row_utf8(int row) const {
  std::string out;
  if (row < 0 || row >= kTextRows) return out;
  for (const TextCell& c : text_[row]) append_utf8(out, cp437_to_unicode(c.ch));
  return out;
}

std::string BiosVideo::text_screen_utf8() const {
  std::string out;
  for (int r = 0; r < kTextRows; ++r) {
    out += text_row_utf8(r);
    out += '\n';
  }
  return out;
}

}  // namespace kly::platform
