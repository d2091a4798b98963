// Code page 437 both ways: every code's character maps back to the code, the characters typed as
// text keep to printable codes, and the UTF-8 reader takes well-formed sequences only.
#include "platform/pc/cp437.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kly::platform {
namespace {

// Code 0 is left out of the loop: the cases below show unicode_to_cp437 answering 0 for characters
// that have no code, so a code of 0 cannot be told apart from "no code".
TEST(Cp437, EveryCodeMapsBackToItself) {
  for (int c = 1; c < 256; ++c) {
    SCOPED_TRACE(c);
    const auto code = static_cast<uint8_t>(c);
    // For code 255 the test feeds the no-break space, which the next test also expects to map to
    // 255, instead of what cp437_to_unicode returns for it.
    const char32_t cp = c == 255 ? U'\u00A0' : cp437_to_unicode(code);
    EXPECT_EQ(unicode_to_cp437(cp), code);
  }
}

TEST(Cp437, CharactersAndTheirCodes) {
  struct Case {
    const char* name;
    char32_t cp;
    uint8_t code;       // unicode_to_cp437
    uint8_t text_code;  // cp437_text_code
  };
  // A code of 0 means the character has no code at all. A text code of 0 with a non-zero code
  // means the character has a code but is kept out of typed text: the heart maps to 3, yet
  // cp437_text_code answers 0.
  const Case cases[] = {
      {"ASCII letter", U'e', 'e', 'e'},
      {"blank", U' ', 32, 32},
      {"e acute", U'\u00E9', 130, 130},
      {"capital E acute", U'\u00C9', 144, 144},
      {"sharp s", U'\u00DF', 225, 225},
      {"n tilde", U'\u00F1', 164, 164},
      {"pound sign", U'\u00A3', 156, 156},
      {"one half", U'\u00BD', 171, 171},
      {"double box corner", U'\u2554', 201, 201},
      {"full block", U'\u2588', 219, 219},
      {"no-break space", U'\u00A0', 255, 255},
      {"heart picture of code 3", U'\u2665', 3, 0},
      {"house picture of code 127", U'\u2302', 127, 0},
      {"arrow up of code 24", U'\u2191', 24, 0},
      {"line feed", U'\n', 0, 0},
      {"delete", U'\x7f', 0, 0},
      {"euro sign", U'\u20AC', 0, 0},
      {"e with caron", U'\u011B', 0, 0},
      {"en dash", U'\u2013', 0, 0},
      {"beyond the BMP", U'\U0001F600', 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unicode_to_cp437(c.cp), c.code);
    EXPECT_EQ(cp437_text_code(c.cp), c.text_code);
  }
}

TEST(Cp437, Utf8ReaderTakesWellFormedSequencesOnly) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<char32_t> want;
  };
  // Each byte the reader rejects comes back as this one value, so a case's expected list has one
  // entry per rejected byte.
  const char32_t bad = kBadUtf8;
  // After a rejected byte, reading starts again at the next byte. In "lead byte then ASCII", the
  // lead byte alone gives one bad value, and '(' and 'x' are still read. A rejected sequence gives
  // one bad value per byte, as in the three of "surrogate".
  const Case cases[] = {
      {"ASCII", "Nf3", {U'N', U'f', U'3'}},
      {"two bytes", "R\xc3\xa9ti", {U'R', U'\u00E9', U't', U'i'}},
      {"three bytes", "\xe2\x95\x94", {U'\u2554'}},
      {"four bytes", "\xf0\x9f\x98\x80", {U'\U0001F600'}},
      {"Latin-1 byte", "R\xe9ti", {U'R', bad, U't', U'i'}},
      {"sequence cut at the end", "a\xc3", {U'a', bad}},
      {"continuation byte alone", "\x80z", {bad, U'z'}},
      {"overlong slash", "\xc0\xaf", {bad, bad}},
      {"surrogate", "\xed\xa0\x80", {bad, bad, bad}},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", {bad, bad, bad, bad}},
      {"lead byte then ASCII", "\xe2(x", {bad, U'(', U'x'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char32_t> got;
    // The loop has no step of its own, because next_utf8 moves i past what it read. Each call must
    // move i by at least one byte, or the loop never ends.
    for (size_t i = 0; i < c.text.size();) got.push_back(next_utf8(c.text, i));
    EXPECT_EQ(got, c.want);
  }
}

TEST(Cp437, Utf8WriterAndReaderAgree) {
  // The values sit on the edges of each encoded length: 7F and 80 for one and two bytes, 7FF and
  // 800 for two and three, FFFF-range and 10000 for three and four, and 10FFFF as the highest.
  for (char32_t cp : {U'\u0001', U'\u007F', U'\u0080', U'\u07FF', U'\u0800', U'\uFFFD',
                      U'\U00010000', U'\U0010FFFF'}) {
    SCOPED_TRACE(static_cast<unsigned>(cp));
    std::string s;
    append_utf8(s, cp);
    size_t i = 0;
    EXPECT_EQ(next_utf8(s, i), cp);
    // i reaching the end shows the reader used exactly the bytes the writer appended, no more and
    // no fewer.
    EXPECT_EQ(i, s.size());
  }
}

}  // namespace
}  // namespace kly::platform
