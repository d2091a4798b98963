/*
 * Carries out the screen layer by calling the passed PC's video, EGA, keyboard and mouse objects:
 * text goes out by teletype output or by repeated-cell writes at the cursor, glyphs are copied
 * from the video font into chosen EGA planes, and the clearing routines blank fixed rectangles one
 * cell row at a time. Every key read drops the mouse events met during the wait. The block cursor
 * is an exclusive-or cell drawn before a wait and drawn again after it, so the screen ends as it
 * began, and the cursor is put back at the place read before the wait.
 */
#include "ui/screen.h"

#include <cstdio>

namespace kly::ui {

namespace {
// Blanks in colour 0 over count cells of one row from column col.
void clear_cells(platform::Pc& pc, int row, int col, int count) {
  SETCURSOR(pc, row, col);
  PUTCELLS(pc, ' ', 0, count);
}
}  // namespace

void GRAPHMODE(platform::Pc& pc) { pc.video.set_mode(platform::kModeGraphics); }

void TEXTMODE(platform::Pc& pc) { pc.video.set_mode(platform::kModeText); }

void SETCURSOR(platform::Pc& pc, int row, int col) {
  // Masking wraps out-of-range values: row 256 lands on row 0 and column -1 becomes 255.
  pc.video.set_cursor(static_cast<uint8_t>(row & 0xFF), static_cast<uint8_t>(col & 0xFF));
}

void PUTSTR(platform::Pc& pc, const char* text, uint8_t colour) {
  for (const char* p = text; *p; ++p) pc.video.teletype(static_cast<uint8_t>(*p), colour);
}

void PUTCELLS(platform::Pc& pc, uint8_t ch, uint8_t colour, int count) {
  pc.video.write_chars(ch, colour, count);
}

void PUTGLYPH(platform::Pc& pc, int byte_col, int pixel_row, uint8_t ch, uint8_t planes) {
  const uint8_t* font = pc.video.font_address();
  const int bytes_per_char = pc.video.font_bytes_per_char();
  const uint8_t* pattern = font + ch * bytes_per_char;
  // With the 80 bytes per row the header states, byte column 3 at pixel row 14 starts at 14 * 80 +
  // 3 = 1123, and each later pattern byte lands one scan line lower.
  uint32_t offset = static_cast<uint32_t>(pixel_row * platform::kBytesPerRow + byte_col);
  for (int i = 0; i < bytes_per_char; ++i, offset += platform::kBytesPerRow) {
    // The map mask is set to a single plane before each write, so each write touches only that
    // plane; the same pattern byte is written once per selected plane.
    for (uint8_t plane = 8; plane != 0; plane >>= 1) {
      if (!(planes & plane)) continue;
      pc.ega.set_map_mask(plane);
      pc.ega.write(offset, pattern[i]);
    }
  }
}

uint16_t GETKEY(platform::Pc& pc) {
  const uint16_t key = pc.keyboard.wait_key();
  pc.mouse.drop_events();
  return key;
}

namespace {

// The block cursor (exclusive-or) at the cursor's place, drawn or taken away; the cursor stays.
void toggle_block(platform::Pc& pc, uint8_t row, uint8_t col) {
  pc.video.set_cursor(row, col);
  // Colour kXor | 7 inverts the cell, so a second call at the same place restores what was there.
  pc.video.write_chars(kCharBlock, kXor | 7, 1);
  pc.video.set_cursor(row, col);
}

}  // namespace

uint16_t GETKEYCUR(platform::Pc& pc) {
  const uint8_t row = pc.video.cursor_row();
  const uint8_t col = pc.video.cursor_col();
  toggle_block(pc, row, col);
  // The block stays on the screen while the key is awaited; a window front end shows it then.
  const uint16_t key = pc.keyboard.wait_key();
  pc.mouse.drop_events();
  toggle_block(pc, row, col);
  return key;
}

Input wait_input(platform::Pc& pc, bool with_cursor) {
  const uint8_t row = pc.video.cursor_row();
  const uint8_t col = pc.video.cursor_col();
  if (with_cursor) toggle_block(pc, row, col);
  Input in;
  // Busy polling with no pause. The mouse is checked first, so when both are pending the mouse
  // event wins and the key stays queued for the next call.
  for (;;) {
    if (auto ev = pc.mouse.take_event()) {
      in.is_mouse = true;
      in.mouse = *ev;
      break;
    }
    if (pc.keyboard.key_ready()) {
      in.key = pc.keyboard.wait_key();
      break;
    }
  }
  // The second exclusive-or draw takes the block away at the same cell, even when the wait ended
  // on a mouse event.
  if (with_cursor) toggle_block(pc, row, col);
  return in;
}

void vprint_colour(platform::Pc& pc, uint8_t colour, const char* format, va_list args) {
  char buffer[kPrintMax];
  // vsnprintf cuts the text at kPrintMax - 1 (159) characters and always terminates the buffer.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  PUTSTR(pc, buffer, colour);
}

void PRINTCLR(platform::Pc& pc, uint8_t colour, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprint_colour(pc, colour, format, args);
  va_end(args);
}

void PRINTCLR(UiContext& ctx, uint8_t colour, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprint_colour(ctx.pc, colour, format, args);
  va_end(args);
}

void CLRMSGS(platform::Pc& pc) {
  for (int row = kMessageFirstRow; row <= kMessageLastRow; ++row)
    clear_cells(pc, row, 0, platform::kTextCols);
}

void CLRUPPER(platform::Pc& pc) {
  for (int row = kUpperFirstRow; row <= kUpperLastRow; ++row)
    clear_cells(pc, row, kPanelColumn, kPanelWidth);
}

void CLRLOWER(platform::Pc& pc) {
  for (int row = kLowerFirstRow; row <= kLowerLastRow; ++row)
    clear_cells(pc, row, kPanelColumn, kPanelWidth);
}

void DRAWSEPS(platform::Pc& pc) {
  SETCURSOR(pc, kUpperSeparatorRow, kPanelColumn);
  PUTCELLS(pc, kCharShade, kColourSeparator, kPanelWidth);
  SETCURSOR(pc, kLowerSeparatorRow, kPanelColumn);
  PUTCELLS(pc, kCharShade, kColourSeparator, kPanelWidth);
}

void HILITE(platform::Pc& pc, int column_flag, int row) {
  // Any nonzero column_flag selects the right column, not only 1.
  SETCURSOR(pc, row, column_flag == 0 ? kHiliteLeftColumn : kHiliteRightColumn);
  PUTCELLS(pc, kCharBlock, kXor | 7, kHiliteWidth);
}

// The key's value is thrown away; the mouse queue is left untouched, unlike GETKEY.
void wait_any_key(platform::Pc& pc) { (void)pc.keyboard.wait_key(); }

}  // namespace kly::ui
