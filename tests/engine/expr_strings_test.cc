// The string space (handing out, giving back only the most recent text, the 512-byte limit) and
// the conversion of values to text.
#include "engine/expr_strings.h"

#include <string>

#include "engine/expr_codes.h"
#include "table_fixture.h"

namespace kly::engine {
namespace {

using testing::catch_error;

// copy with true stores a terminating byte. "abc" therefore takes 4 bytes, b starts at a+4, and
// used is 4+2 = 6.
TEST(ExprStringSpace, HandsOutTextsAndGivesBackOnlyTheMostRecent) {
  StringSpace s;
  s.clear();
  char* a = s.copy("abc", 3, true);
  char* b = s.copy("de", 2, false);
  EXPECT_EQ(std::string(a), "abc");
  EXPECT_EQ(b, a + 4);
  EXPECT_EQ(s.used(), 6);
  EXPECT_FALSE(s.is_most_recent(a));
  EXPECT_TRUE(s.is_most_recent(b));
  s.give_back_most_recent();
  EXPECT_EQ(s.used(), 4);
  EXPECT_FALSE(s.is_most_recent(b));
  // Only the most recent text can be given back. Once b is gone, a is not marked most recent, so
  // used stays at 4.
  s.give_back_most_recent();  // nothing more to give back
  EXPECT_EQ(s.used(), 4);
  // A zero-length take returns the current top without moving it.
  EXPECT_EQ(s.take(0), a + 4);
  s.clear();
  EXPECT_EQ(s.used(), 0);
}

// kSize-10 fits. A further 11 bytes overflow by one and are refused, while 10 bytes fill the space
// exactly to kSize.
TEST(ExprStringSpace, RefusesNegativeAndOversizedRequests) {
  Engine engine;
  StringSpace s;
  s.clear();
  // The refusal is raised through the engine, so catch_error with an engine turns it into a code.
  EXPECT_EQ(catch_error(engine, [&] { s.take(-1); }).code, kErrExprStringSpace);
  EXPECT_EQ(catch_error(engine, [&] { s.take(StringSpace::kSize + 1); }).code, kErrExprStringSpace);
  EXPECT_EQ(catch_error(engine, [&] { s.take(StringSpace::kSize - 10); }).code, 0);
  EXPECT_EQ(catch_error(engine, [&] { s.take(11); }).code, kErrExprStringSpace);
  EXPECT_EQ(catch_error(engine, [&] { s.take(10); }).code, 0);
  EXPECT_EQ(s.used(), StringSpace::kSize);
  s.clear();
}

Value number(double x) {
  Value v;
  v.type = kValueNumeric;
  v.number = x;
  return v;
}

// The length alone bounds the text, so a view into a longer string needs no terminator.
Value text(const char* t, uint16_t len) {
  Value v;
  v.type = kValueCharacter;
  v.chars.text = t;
  v.chars.length = len;
  return v;
}

TEST(ExprValueText, EachTypeAsText) {
  Value date;
  date.type = kValueDate;
  date.date = 19910315;
  Value blank = date;
  blank.date = 0;
  Value yes;
  yes.type = kValueLogical;
  yes.logical = 1;
  Value memo;
  memo.type = kValueMemo;
  memo.memo = 42;
  const std::string long_text(300, 'x');
  struct Case {
    const char* name;
    Value v;
    int width, decimals;
    const char* expected;  // nullptr: 0x401C
  } cases[] = {
      {"number", number(3.14159), 6, 2, "  3.14"},
      {"number never cut", number(123456.0), 3, 0, "123456"},
      {"number over 256", number(1e300), 10, 0, nullptr},
      {"negative decimals are six", number(2.5), 0, -1, "2.500000"},
      {"date", date, 0, 0, "03/15/1991"},
      {"date padded", date, 12, 0, "03/15/1991  "},
      {"blank date", blank, 0, 0, "  /  /    "},
      {"logical", yes, 5, 0, ".T.  "},
      {"memo", memo, 0, 0, "42"},
      {"text longer than width", text("abcdef", 6), 3, 0, "abcdef"},
      {"text padded", text("ab", 2), 4, 0, "ab  "},
      {"text without terminator", text("abcdef", 3), 0, 0, "abc"},
      {"text over 256", text(long_text.c_str(), 300), 0, 0, nullptr},
      {"padding over 256", text("ab", 2), 257, 0, nullptr},
  };
  Engine engine;
  // One buffer serves every case. Each result is copied into got before the next conversion reuses
  // the buffer.
  ConversionBuffer buffer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got;
    const int code = catch_error(engine, [&] {
                       TextRef r = value_text(buffer, c.v, c.width, c.decimals);
                       got.assign(r.text, r.length);
                     }).code;
    // A null expectation means the conversion must raise kErrExprConversionTooLong: a number or
    // text over 256 characters, or padding past 256.
    if (c.expected == nullptr) {
      EXPECT_EQ(code, kErrExprConversionTooLong);
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(got, c.expected);
    }
  }
}

}  // namespace
}  // namespace kly::engine
