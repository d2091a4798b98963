/*
 * Checks the text conversions against fixed byte strings: file text is turned into UTF-8, and code
 * page 437 goes to UTF-8 and back. In the cases, valid UTF-8 is kept as it is and any other byte
 * is read as a Latin-1 character. Characters that 437 cannot hold become "?" and are added to the
 * caller's unmapped count, while typographic punctuation is given a plain form and is not counted.
 */
#include "pgn/text_codec.h"

#include <gtest/gtest.h>


namespace kly::pgn {
namespace {

// An invalid sequence is never kept in part. In the cut, overlong and surrogate cases, every byte
// of it, the lead byte included, becomes a two-byte character of its own.
TEST(TextCodec, FileTextAsUtf8) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"ASCII unchanged", "1. e4 {plain}", "1. e4 {plain}"},
      {"UTF-8 kept", "R\xC3\xA9ti \xE2\x80\x93 \xF0\x9F\x98\x80",
       "R\xC3\xA9ti \xE2\x80\x93 \xF0\x9F\x98\x80"},
      {"Latin-1 byte", "R\xE9ti", "R\xC3\xA9ti"},
      {"lone continuation byte",
       "a\x80"
       "b",
       "a\xC2\x80"
       "b"},
      {"cut sequence at the end", "x\xE2\x80", "x\xC3\xA2\xC2\x80"},
      {"overlong form", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_from_file_text(c.in), c.out);
  }
}

// Every code from 128 up goes out as its Unicode character and comes back as itself.
TEST(TextCodec, CodePage437BothWays) {
  // Only codes 128 to 255 are tried. Each single byte must come back unchanged after the trip to
  // UTF-8 and back, and nothing may be counted as unmapped on the way.
  for (int code = 128; code < 256; ++code) {
    SCOPED_TRACE(code);
    const std::string one(1, static_cast<char>(code));
    long unmapped = 0;
    EXPECT_EQ(cp437_from_utf8(utf8_from_cp437(one), unmapped), one);
    EXPECT_EQ(unmapped, 0);
  }
  long unmapped = 0;
  EXPECT_EQ(cp437_from_utf8("na\xC3\xAFve \xE2\x80\x9Cq\xE2\x80\x9D \xC3\x9F", unmapped),
            "na\x8Bve \"q\" \xE1");
  EXPECT_EQ(unmapped, 0);
  unmapped = 0;  // an en dash is a hyphen; the pictures of the control codes are not text
  EXPECT_EQ(cp437_from_utf8("\xE2\x80\x93\xE2\x98\xBA\x01", unmapped), "-??");
  // Of the three characters, only the two pictures are counted; the dash has a plain form.
  EXPECT_EQ(unmapped, 2);
  EXPECT_EQ(utf8_from_cp437("caf\x82"), "caf\xC3\xA9");
}

// Typographic punctuation 437 lacks takes its plain form and is not counted; letters 437 lacks
// stay "?" and are.
TEST(TextCodec, TypographicPunctuationInPlainForm) {
  struct Case {
    const char* name;
    const char* utf8;
    const char* cp437;
    long unmapped;
  } cases[] = {
      {"curly double quotes", "\u201CSharp\u201D \u201Eyes\u201F", "\"Sharp\" \"yes\"", 0},
      {"curly single quotes", "\u2018it\u2019s\u201A\u201B", "'it's''", 0},
      {"dashes and minus", "a\u2010b\u2011c\u2012d\u2013e\u2014f\u2015g\u2212h", "a-b-c-d-e-f-g-h", 0},
      {"ellipsis", "wait\u2026", "wait...", 0},
      {"thin and wide spaces", "a\u2009b\u202Fc\u2003d", "a b c d", 0},
      {"no-break space keeps 437's code", "a\u00A0b", "a\xFF" "b", 0},
      {"soft hyphen and zero width dropped", "ab\u00ADc\u200Bd", "abcd", 0},
      {"angle quotes", "\u2039x\u203A \u00ABy\u00BB", "<x> \xAEy\xAF", 0},
      {"letters 437 lacks", "\u0141\u00F3d\u017A \u4E2D", "?\xA2" "d? ?", 3},
  };
  // The count starts at zero for each case, so the expected number belongs to that case alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    long unmapped = 0;
    EXPECT_EQ(cp437_from_utf8(c.utf8, unmapped), c.cp437);
    EXPECT_EQ(unmapped, c.unmapped);
  }
}

}  // namespace
}  // namespace kly::pgn
