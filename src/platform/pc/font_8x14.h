// The 8 x 14 character font of the emulated video BIOS: 256 characters of 14 pattern bytes each,
// top row first, bit 7 the leftmost pixel: every character of code page 437. The glyphs are this
// program's own design (font_design.h names the parts): letters, pictures and signs drawn as rows
// of '.' and '#', accented letters and box-drawing characters made by rule. 0, 32 and 255 are
// blank.
#pragma once

#include <cstdint>

namespace kly::platform {

inline constexpr int kFontChars = 256;
inline constexpr int kFontBytesPerChar = 14;

// kFontChars * kFontBytesPerChar bytes; character c starts at c * kFontBytesPerChar.
const uint8_t* font_8x14();

// True when the font has a design for the character (every code has one; 0, 32 and 255 are
// designed blank).
bool font_has_glyph(uint8_t ch);

}  // namespace kly::platform
