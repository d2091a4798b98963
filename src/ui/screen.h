// The screen and keyboard layer every screen draws and reads through: mode switching, the text
// cursor, texts and repeated cells in a colour (bit 7 of a colour draws by exclusive-or), a font
// glyph written into chosen colour planes, keys with or without the block cursor, the formatted
// coloured print, and the fixed areas of the 640 x 350 screen with the routines that clear them.
// Nothing here reports errors; everything works on display page 0 of the PC passed in.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "platform/pc/pc.h"
#include "ui/ui_context.h"

namespace kly::ui {

// The screen's areas, in text cells (row 0-24, column 0-79) of 8 x 14 pixels.
inline constexpr int kPanelColumn = 50;         // the right-hand panel, columns 50-79
inline constexpr int kPanelWidth = 30;
inline constexpr int kUpperFirstRow = 0;        // upper pane rows 0-6
inline constexpr int kUpperLastRow = 6;
inline constexpr int kUpperSeparatorRow = 7;
inline constexpr int kLowerFirstRow = 8;        // lower pane rows 8-20
inline constexpr int kLowerLastRow = 20;
inline constexpr int kLowerSeparatorRow = 21;
inline constexpr int kMessageFirstRow = 22;     // message rows 22-24, full width
inline constexpr int kMessageLastRow = 24;
inline constexpr int kHiliteLeftColumn = 55;    // the highlight bar of a list's left column
inline constexpr int kHiliteRightColumn = 67;   // ... and of its right column
inline constexpr int kHiliteWidth = 12;

// Colours and characters the layer and the screens share.
inline constexpr uint8_t kColourError = 12;      // light red, whatever the settings
inline constexpr uint8_t kColourBanner = 14;     // yellow
inline constexpr uint8_t kColourSeparator = 8;   // grey
inline constexpr uint8_t kXor = 0x80;            // colour bit: draw by exclusive-or
inline constexpr uint8_t kCharShade = 177;
inline constexpr uint8_t kCharBlock = 219;

// The formatted print's buffer: texts are at most kPrintMax - 1 characters.
inline constexpr int kPrintMax = 160;

// Platform operations.
void GRAPHMODE(platform::Pc& pc);  // mode 0x10, the screen cleared to colour 0
void TEXTMODE(platform::Pc& pc);   // mode 3, 80 x 25 colour text
// Only the low bytes of row and column count.
void SETCURSOR(platform::Pc& pc, int row, int col);
// Teletype output of every character of text in the colour; the cursor advances, control
// characters act, the screen wraps and scrolls.
void PUTSTR(platform::Pc& pc, const char* text, uint8_t colour);
// The character count times from the cursor on; the cursor stays.
void PUTCELLS(platform::Pc& pc, uint8_t ch, uint8_t colour, int count);
// The 14 pattern bytes of the font's character, top to bottom, into every plane whose bit is set
// in planes (planes 8, 4, 2, 1 in that order) at byte column and pixel row, 80 bytes per pattern
// byte. Selected planes take the pattern; the others keep their bits. Leaves the map mask changed.
// REQUIRES: byte_col < 80.
void PUTGLYPH(platform::Pc& pc, int byte_col, int pixel_row, uint8_t ch, uint8_t planes);
// Waits for a key and removes it: scan code in the high byte, character in the low byte.
uint16_t GETKEY(platform::Pc& pc);
// As GETKEY, with a white block (exclusive-or) at the cursor while the key is awaited; the block
// is gone and the cursor where it was when this returns.
uint16_t GETKEYCUR(platform::Pc& pc);
// GETKEY and GETKEYCUR take keys only: the mouse's presses and releases met meanwhile are dropped.

// A key or a mouse button's press or release, for the screens that answer the mouse.
struct Input {
  bool is_mouse = false;
  uint16_t key = 0;             // when not is_mouse
  platform::MouseEvent mouse;   // when is_mouse
};
// Waits for a key or a mouse event (polling both, as a DOS program polls the keyboard and the
// mouse driver); with_cursor shows the block cursor meanwhile, as GETKEYCUR does.
Input wait_input(platform::Pc& pc, bool with_cursor = false);

// Program operations.
// printf into the kPrintMax buffer, then PUTSTR in the colour at the cursor. A longer text is cut.
void PRINTCLR(platform::Pc& pc, uint8_t colour, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void PRINTCLR(UiContext& ctx, uint8_t colour, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void vprint_colour(platform::Pc& pc, uint8_t colour, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
void CLRMSGS(platform::Pc& pc);   // rows 22-24, all 80 columns, blanks in colour 0
void CLRUPPER(platform::Pc& pc);  // rows 0-6, columns 50-79
void CLRLOWER(platform::Pc& pc);  // rows 8-20, columns 50-79
void DRAWSEPS(platform::Pc& pc);  // rows 7 and 21, columns 50-79: shaded blocks in grey
// The highlight bar of a list row: column_flag 0 the left column, else the right. Drawn by
// exclusive-or, so a second call with the same arguments takes it away.
void HILITE(platform::Pc& pc, int column_flag, int row);
// The wait after a message: one key, not echoed, discarded.
void wait_any_key(platform::Pc& pc);

// The same routines for callers that hold the screens' context.
inline void SETCURSOR(UiContext& ctx, int row, int col) { SETCURSOR(ctx.pc, row, col); }
inline void PUTSTR(UiContext& ctx, const char* text, uint8_t colour) { PUTSTR(ctx.pc, text, colour); }
inline void PUTCELLS(UiContext& ctx, uint8_t ch, uint8_t colour, int count) {
  PUTCELLS(ctx.pc, ch, colour, count);
}
inline uint16_t GETKEY(UiContext& ctx) { return GETKEY(ctx.pc); }
inline uint16_t GETKEYCUR(UiContext& ctx) { return GETKEYCUR(ctx.pc); }
inline Input wait_input(UiContext& ctx, bool with_cursor = false) {
  return wait_input(ctx.pc, with_cursor);
}
inline void CLRMSGS(UiContext& ctx) { CLRMSGS(ctx.pc); }
inline void CLRUPPER(UiContext& ctx) { CLRUPPER(ctx.pc); }
inline void CLRLOWER(UiContext& ctx) { CLRLOWER(ctx.pc); }
inline void DRAWSEPS(UiContext& ctx) { DRAWSEPS(ctx.pc); }
inline void HILITE(UiContext& ctx, int column_flag, int row) { HILITE(ctx.pc, column_flag, row); }
inline void wait_any_key(UiContext& ctx) { wait_any_key(ctx.pc); }

}  // namespace kly::ui
