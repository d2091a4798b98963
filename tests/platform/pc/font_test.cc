// The whole code page in the 8 x 14 font: every code but the blank ones draws its own picture,
// accented letters are their base letters with a mark in the right place, box-drawing lines reach
// the cell edges where their arms point (so neighbouring cells join) and nowhere else, the half
// blocks split the cell, and a few joins are checked pixel by pixel.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/pc/cp437.h"
#include "platform/pc/font_8x14.h"

namespace kly::platform {
namespace {

using Rows = std::vector<uint8_t>;

Rows glyph(int code) {
  const uint8_t* g = font_8x14() + code * kFontBytesPerChar;
  return Rows(g, g + kFontBytesPerChar);
}

bool blank(const Rows& rows, int from = 0, int to = kFontBytesPerChar - 1) {
  for (int r = from; r <= to; ++r)
    if (rows[static_cast<size_t>(r)] != 0) return false;
  return true;
}

std::string drawn(const Rows& rows) {
  std::string out;
  for (uint8_t b : rows) {
    for (int x = 0; x < 8; ++x) out += (b >> (7 - x)) & 1 ? '#' : '.';
    out += '\n';
  }
  return out;
}

TEST(FontPage, EveryCodeButTheBlankOnesDrawsItsOwnPicture) {
  std::map<Rows, int> seen;
  for (int c = 0; c < kFontChars; ++c) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(font_has_glyph(static_cast<uint8_t>(c)));
    const Rows g = glyph(c);
    if (c == 0 || c == ' ' || c == 255) {
      EXPECT_TRUE(blank(g));
      continue;
    }
    EXPECT_FALSE(blank(g)) << "code " << c << " draws nothing";
    const auto [it, added] = seen.emplace(g, c);
    EXPECT_TRUE(added) << "code " << c << " looks like code " << it->second;
  }
}

TEST(FontPage, AccentedLettersAreTheirBaseLetterWithAMark) {
  enum Place { kAboveSmall, kAboveCapital, kBelow };
  struct Case {
    uint8_t code;
    char base;
    Place place;
  };
  // clang-format off
  const Case cases[] = {
      {128, 'C', kBelow}, {129, 'u', kAboveSmall}, {130, 'e', kAboveSmall}, {131, 'a', kAboveSmall},
      {132, 'a', kAboveSmall}, {133, 'a', kAboveSmall}, {134, 'a', kAboveSmall}, {135, 'c', kBelow},
      {136, 'e', kAboveSmall}, {137, 'e', kAboveSmall}, {138, 'e', kAboveSmall}, {139, 'i', kAboveSmall},
      {140, 'i', kAboveSmall}, {141, 'i', kAboveSmall}, {142, 'A', kAboveCapital},
      {143, 'A', kAboveCapital}, {144, 'E', kAboveCapital}, {147, 'o', kAboveSmall},
      {148, 'o', kAboveSmall}, {149, 'o', kAboveSmall}, {150, 'u', kAboveSmall}, {151, 'u', kAboveSmall},
      {152, 'y', kAboveSmall}, {153, 'O', kAboveCapital}, {154, 'U', kAboveCapital},
      {160, 'a', kAboveSmall}, {161, 'i', kAboveSmall}, {162, 'o', kAboveSmall}, {163, 'u', kAboveSmall},
      {164, 'n', kAboveSmall}, {165, 'N', kAboveCapital},
  };
  // clang-format on
  std::map<char, std::vector<Rows>> marks_of;  // the marks over one base must differ
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.code) + " on " + c.base;
    SCOPED_TRACE(name);
    const Rows g = glyph(c.code), base = glyph(c.base);
    EXPECT_NE(g, base);
    for (uint8_t b : g) EXPECT_EQ(b & 1, 0) << "column 7 stays clear\n" << drawn(g);
    switch (c.place) {
      case kBelow:  // the letter as it is, the cedilla under its baseline
        EXPECT_EQ(Rows(g.begin(), g.begin() + 10), Rows(base.begin(), base.begin() + 10));
        EXPECT_FALSE(blank(g, 10, 12)) << drawn(g);
        break;
      case kAboveSmall:  // the letter's rows 4 and down as they are, a mark over a blank row 3
        EXPECT_EQ(Rows(g.begin() + 4, g.end()), Rows(base.begin() + 4, base.end()));
        EXPECT_TRUE(blank(g, 3, 3) || c.code == 134) << drawn(g);
        EXPECT_FALSE(blank(g, 0, 2)) << drawn(g);
        marks_of[c.base].push_back(Rows(g.begin(), g.begin() + 3));
        break;
      case kAboveCapital:  // one row shorter, standing on the same baseline, a mark on rows 0-1
        EXPECT_EQ(g[9], base[9]);
        EXPECT_EQ(g[3], base[2]) << "the capital's top moves down a row\n" << drawn(g);
        EXPECT_TRUE(blank(g, 10, 13));
        EXPECT_FALSE(blank(g, 0, 1)) << drawn(g);
        EXPECT_TRUE(blank(g, 2, 2) || c.code == 143) << drawn(g);  // the ring of Å rests on the A
        marks_of[c.base].push_back(Rows(g.begin(), g.begin() + 2));
        break;
    }
  }
  for (const auto& [base, marks] : marks_of) {
    SCOPED_TRACE(std::string("marks over ") + base);
    for (size_t i = 0; i < marks.size(); ++i)
      for (size_t j = i + 1; j < marks.size(); ++j) EXPECT_NE(marks[i], marks[j]) << i << " " << j;
  }
}

// Arms of a box-drawing character, "up down left right", each 0 none, 1 single, 2 double.
struct BoxCase {
  char32_t ch;
  const char* arms;
};
// clang-format off
const BoxCase kBoxes[] = {
    {U'│', "1100"}, {U'┤', "1110"}, {U'╡', "1120"}, {U'╢', "2210"}, {U'╖', "0210"}, {U'╕', "0120"},
    {U'╣', "2220"}, {U'║', "2200"}, {U'╗', "0220"}, {U'╝', "2020"}, {U'╜', "2010"}, {U'╛', "1020"},
    {U'┐', "0110"}, {U'└', "1001"}, {U'┴', "1011"}, {U'┬', "0111"}, {U'├', "1101"}, {U'─', "0011"},
    {U'┼', "1111"}, {U'╞', "1102"}, {U'╟', "2201"}, {U'╚', "2002"}, {U'╔', "0202"}, {U'╩', "2022"},
    {U'╦', "0222"}, {U'╠', "2202"}, {U'═', "0022"}, {U'╬', "2222"}, {U'╧', "1022"}, {U'╨', "2011"},
    {U'╤', "0122"}, {U'╥', "0211"}, {U'╙', "2001"}, {U'╘', "1002"}, {U'╒', "0102"}, {U'╓', "0201"},
    {U'╫', "2211"}, {U'╪', "1122"}, {U'┘', "1010"}, {U'┌', "0101"},
};
// clang-format on

TEST(FontPage, BoxLinesReachTheEdgesTheirArmsPointTo) {
  // Where an arm crosses its edge: a single line in columns 3-4 or row 6, a double line in
  // columns 1-2 and 5-6 or rows 5 and 7.
  const uint8_t upright[3] = {0x00, 0x18, 0x66};
  const uint16_t across[3] = {0, 1 << 6, (1 << 5) | (1 << 7)};  // bit r for row r
  ASSERT_EQ(std::size(kBoxes), 40u);
  for (const BoxCase& c : kBoxes) {
    const uint8_t code = unicode_to_cp437(c.ch);
    std::string name;
    append_utf8(name, c.ch);
    SCOPED_TRACE(name + " (" + std::to_string(code) + ")");
    ASSERT_TRUE(code >= 179 && code <= 218);
    const Rows g = glyph(code);
    const int up = c.arms[0] - '0', down = c.arms[1] - '0', left = c.arms[2] - '0',
              right = c.arms[3] - '0';
    EXPECT_EQ(g[0], upright[up]) << drawn(g);
    EXPECT_EQ(g[13], upright[down]) << drawn(g);
    uint16_t left_edge = 0, right_edge = 0;
    for (int r = 0; r < kFontBytesPerChar; ++r) {
      if (g[static_cast<size_t>(r)] & 0x80) left_edge = static_cast<uint16_t>(left_edge | 1 << r);
      if (g[static_cast<size_t>(r)] & 0x01) right_edge = static_cast<uint16_t>(right_edge | 1 << r);
    }
    EXPECT_EQ(left_edge, across[left]) << drawn(g);
    EXPECT_EQ(right_edge, across[right]) << drawn(g);
  }
}

TEST(FontPage, BoxJoinsDrawnPixelByPixel) {
  struct Case {
    char32_t ch;
    const char* rows;  // rows 3 to 9; the others continue rows 3 and 9 to the edges
  };
  const Case cases[] = {
      // The double corner: the outer line turns outside the inner one.
      {U'╔', "........ ........ .####### .##..... .##..### .##..##. .##..##."},
      // Two double lines crossing: four corners, the gaps open.
      {U'╬', ".##..##. .##..##. ###..### ........ ###..### .##..##. .##..##."},
      // A single line hanging from a double one that runs on: it stops at the near line.
      {U'╤', "........ ........ ######## ........ ######## ...##... ...##..."},
      // A single line ending at a double corner closes it at the far line.
      {U'╒', "........ ........ ...##### ...##... ...##### ...##... ...##..."},
      // A single line crossing a double one runs through its gap.
      {U'╫', ".##..##. .##..##. .##..##. ######## .##..##. .##..##. .##..##."},
  };
  for (const Case& c : cases) {
    std::string name;
    append_utf8(name, c.ch);
    SCOPED_TRACE(name);
    const Rows g = glyph(unicode_to_cp437(c.ch));
    std::string want;
    const std::string rows = c.rows;
    for (size_t i = 0; i < rows.size(); i += 9) want += rows.substr(i, 8) + '\n';
    const std::string got = drawn(g);
    EXPECT_EQ(got.substr(3 * 9, 7 * 9), want) << got;
  }
}

TEST(FontPage, HalfBlocksSplitTheCell) {
  const Rows full = glyph(219), lower = glyph(220), left = glyph(221), right = glyph(222),
             upper = glyph(223);
  for (int r = 0; r < kFontBytesPerChar; ++r) {
    SCOPED_TRACE(r);
    const auto i = static_cast<size_t>(r);
    EXPECT_EQ(left[i] | right[i], full[i]);
    EXPECT_EQ(left[i] & right[i], 0);
    EXPECT_EQ(left[i], 0xF0);
    EXPECT_EQ(lower[i] | upper[i], full[i]);
    EXPECT_EQ(lower[i] & upper[i], 0);
  }
}

}  // namespace
}  // namespace kly::platform
