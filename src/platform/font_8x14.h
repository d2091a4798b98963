// The 8 x 14 character font of the emulated video BIOS: 256 characters of 14 pattern bytes each,
// top row first, bit 7 the leftmost pixel. The glyphs are this program's own design, drawn in
// font_8x14.cc as rows of '.' and '#'. Codes without a design show a small hollow box, except 0, 32
// and 255, which are blank.
#pragma once

#include <cstdint>

namespace kly::platform {

inline constexpr int kFontChars = 256;
inline constexpr int kFontBytesPerChar = 14;

// kFontChars * kFontBytesPerChar bytes; character c starts at c * kFontBytesPerChar.
const uint8_t* font_8x14();

// True when the font has a design of its own for the character (not the placeholder box).
bool font_has_glyph(uint8_t ch);

}  // namespace kly::platform
