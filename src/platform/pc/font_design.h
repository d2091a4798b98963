// The pieces the 8 x 14 font is made of, shared by the files that design it: glyphs drawn as
// rows of '.' and '#' (checked while compiling), and the families made by rule from other glyphs
// (accented letters from their base letters, box-drawing and half-block characters from where
// their lines and blocks run). font_8x14.cc puts them together once, at first use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/pc/font_8x14.h"

namespace kly::platform::font {

using Glyph = std::array<uint8_t, kFontBytesPerChar>;  // top row first, bit 7 leftmost

struct GlyphRows {
  uint8_t code;
  const char* rows[kFontBytesPerChar];
};

// One drawn row as its pattern byte; a row that is not eight '.' or '#' fails the build.
constexpr uint8_t row_byte(const char* row) {
  uint8_t b = 0;
  for (int i = 0; i < 8; ++i) {
    if (row[i] == '#') {
      b = static_cast<uint8_t>(b | (0x80 >> i));
    } else if (row[i] != '.') {
      throw "font row must be eight '.' or '#'";
    }
  }
  if (row[8] != '\0') throw "font row must be eight '.' or '#'";
  return b;
}

constexpr Glyph glyph_of(const GlyphRows& g) {
  Glyph out{};
  for (int r = 0; r < kFontBytesPerChar; ++r) out[static_cast<size_t>(r)] = row_byte(g.rows[r]);
  return out;
}

// For a static_assert beside each table: every row of every glyph is well drawn.
template <size_t N>
constexpr bool rows_well_drawn(const GlyphRows (&glyphs)[N]) {
  for (const GlyphRows& g : glyphs) glyph_of(g);
  return true;
}

// The drawn tables: ASCII 33-126 with the arrows 24-27, shades 176-178 and blocks 219, 220, 223,
// 254 (font_8x14.cc); the pictures 1-31 and 127, the letters and signs 145-175 that are no
// accented letter, the Greek letters and mathematical signs 224-253 (font_symbols.cc).
std::span<const GlyphRows> ascii_glyphs();
std::span<const GlyphRows> symbol_glyphs();

// An accented letter made from its base letter's glyph: the code and the glyph. REQUIRES: glyphs
// holds the ASCII letters.
struct MadeGlyph {
  uint8_t code;
  Glyph glyph;
};
// The accented letters of 128-165 from the base letters in `glyphs` (font_accents.cc).
std::array<MadeGlyph, 31> accented_letters(const std::array<Glyph, kFontChars>& glyphs);
// The box-drawing characters 179-218 and the half blocks 221 and 222 (font_boxes.cc).
std::array<MadeGlyph, 42> box_glyphs();

}  // namespace kly::platform::font
