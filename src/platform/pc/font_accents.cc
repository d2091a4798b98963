// The accented letters, made from their base letters' glyphs and one drawing of each mark. A
// small letter keeps its shape and takes the mark on rows 0-2, a blank row above its top (row 4);
// i loses its dot first. A capital (rows 2-9) first gives up one of two equal rows near its
// middle and moves down to rows 3-9, so that its mark fits on rows 0-1 with row 2 blank (the
// ring of Å rests on the A's point). The cedilla hangs on rows 10-12 below the letter.
#include <array>
#include <cassert>

#include "platform/pc/font_design.h"

namespace kly::platform::font {
namespace {

enum class Mark { kAcute, kGrave, kCircumflex, kDiaeresis, kRing, kTilde, kCedilla };

struct Accented {
  uint8_t code;
  char base;
  Mark mark;
};

// clang-format off
constexpr Accented kAccented[] = {
    {128, 'C', Mark::kCedilla},   {129, 'u', Mark::kDiaeresis}, {130, 'e', Mark::kAcute},
    {131, 'a', Mark::kCircumflex},{132, 'a', Mark::kDiaeresis}, {133, 'a', Mark::kGrave},
    {134, 'a', Mark::kRing},      {135, 'c', Mark::kCedilla},   {136, 'e', Mark::kCircumflex},
    {137, 'e', Mark::kDiaeresis}, {138, 'e', Mark::kGrave},     {139, 'i', Mark::kDiaeresis},
    {140, 'i', Mark::kCircumflex},{141, 'i', Mark::kGrave},     {142, 'A', Mark::kDiaeresis},
    {143, 'A', Mark::kRing},      {144, 'E', Mark::kAcute},     {147, 'o', Mark::kCircumflex},
    {148, 'o', Mark::kDiaeresis}, {149, 'o', Mark::kGrave},     {150, 'u', Mark::kCircumflex},
    {151, 'u', Mark::kGrave},     {152, 'y', Mark::kDiaeresis}, {153, 'O', Mark::kDiaeresis},
    {154, 'U', Mark::kDiaeresis}, {160, 'a', Mark::kAcute},     {161, 'i', Mark::kAcute},
    {162, 'o', Mark::kAcute},     {163, 'u', Mark::kAcute},     {164, 'n', Mark::kTilde},
    {165, 'N', Mark::kTilde},
};

// Each mark as rows, its last row the one nearest the letter.
struct MarkRows {
  int count;
  const char* rows[3];
};
constexpr MarkRows kAcuteRows      = {2, {"....##..", "...##..."}};
constexpr MarkRows kGraveRows      = {2, {"..##....", "...##..."}};
constexpr MarkRows kCircumflexRows = {2, {"..###...", ".##.##.."}};
constexpr MarkRows kDiaeresisRows  = {1, {".##.##.."}};
constexpr MarkRows kRingRows       = {3, {"..###...", "..#.#...", "..###..."}};
constexpr MarkRows kTildeRows      = {2, {".###.##.", "##.###.."}};
constexpr MarkRows kCedillaRows    = {3, {"...##...", "....##..", "..###..."}};  // top first
// clang-format on

const MarkRows& rows_of(Mark m) {
  switch (m) {
    case Mark::kAcute:
      return kAcuteRows;
    case Mark::kGrave:
      return kGraveRows;
    case Mark::kCircumflex:
      return kCircumflexRows;
    case Mark::kDiaeresis:
      return kDiaeresisRows;
    case Mark::kRing:
      return kRingRows;
    case Mark::kTilde:
      return kTildeRows;
    case Mark::kCedilla:
      break;
  }
  return kCedillaRows;
}

constexpr int kCapitalTop = 2, kSmallTop = 4, kBaseline = 9;

// The capital moved down one row: one of two equal rows, the pair nearest the middle, is dropped.
Glyph lowered_capital(const Glyph& g) {
  int drop = -1;
  for (int d = 0; d <= 3 && drop < 0; ++d) {
    for (int r : {6 + d, 6 - d}) {
      if (r > kCapitalTop && r <= kBaseline &&
          g[static_cast<size_t>(r)] == g[static_cast<size_t>(r - 1)]) {
        drop = r;
        break;
      }
    }
  }
  assert(drop > 0 && "a capital with an accent needs two equal rows");
  if (drop < 0) return g;
  Glyph out = g;
  for (int r = drop; r > kCapitalTop; --r)
    out[static_cast<size_t>(r)] = g[static_cast<size_t>(r - 1)];
  out[kCapitalTop] = 0;
  return out;
}

Glyph compose(const Glyph& base, char letter, Mark mark) {
  const MarkRows& m = rows_of(mark);
  Glyph out = base;
  if (mark == Mark::kCedilla) {
    for (int i = 0; i < m.count; ++i)
      out[static_cast<size_t>(kBaseline + 1 + i)] |= row_byte(m.rows[i]);
    return out;
  }
  const bool capital = letter >= 'A' && letter <= 'Z';
  int last;  // the row of the mark nearest the letter
  if (capital) {
    out = lowered_capital(base);
    last = kCapitalTop - 1;
  } else {
    for (int r = 0; r < kSmallTop; ++r) out[static_cast<size_t>(r)] = 0;  // the dot of i
    last = kSmallTop - 2;
  }
  if (mark == Mark::kRing) last = capital ? kCapitalTop : kSmallTop - 2;
  for (int i = 0; i < m.count; ++i) {
    out[static_cast<size_t>(last - (m.count - 1) + i)] |= row_byte(m.rows[i]);
  }
  return out;
}

}  // namespace

std::array<MadeGlyph, 31> accented_letters(const std::array<Glyph, kFontChars>& glyphs) {
  std::array<MadeGlyph, 31> out{};
  size_t n = 0;
  for (const Accented& a : kAccented) {
    const auto base = static_cast<size_t>(static_cast<uint8_t>(a.base));
    out[n++] = {a.code, compose(glyphs[base], a.base, a.mark)};
  }
  return out;
}

}  // namespace kly::platform::font
