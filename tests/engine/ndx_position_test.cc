// Positioning in key order and seeking: the three origins of dbf_go, stepping off either end,
// seeks with the exact switch off (prefix) and on (whole key), key changes, equal keys, and the
// errors of slots, origins and keys.
#include <gtest/gtest.h>

#include <cerrno>

#include "engine/error_codes.h"
#include "engine/expr_codes.h"
#include "ndx_fixture.h"

namespace kly::engine::testing {
namespace {

// Records 1..5 with keys D B F B A: key order A(5) B(2) B(4) D(1) F(3).
class NdxGoTest : public NdxTest {
 protected:
  void SetUp() override {
    NdxTest::SetUp();
    make_table(10);
    ASSERT_EQ(catch_error([&] {
                for (const char* k : {"D", "B", "F", "B", "A"}) append_key(k);
              }).code, 0);
  }
};

TEST_F(NdxGoTest, OriginsAndSteppingOffEitherEnd) {
  struct Step {
    const char* name;
    int32_t n;
    int origin;
    uint32_t record;  // expected record number (ignored when code != 0)
    int status;
    int code;
  } script[] = {
      {"first", 1, 0, 5, kOnRecord, 0},
      {"next", 1, 1, 2, kOnRecord, 0},
      {"next of equal keys", 1, 1, 4, kOnRecord, 0},
      {"back two", -2, 1, 5, kOnRecord, 0},
      {"back off the front", -1, 1, 5, kBeforeStart, 0},
      {"back again before the start", -1, 1, 0, 0, kErrBeforeStart},
      {"third from the first", 3, 0, 4, kOnRecord, 0},
      {"last", 0, 2, 3, kOnRecord, 0},
      {"one before the last", -1, 2, 1, kOnRecord, 0},
      {"stay", 0, 1, 1, kOnRecord, 0},
      {"forward off the end", 2, 1, 6, kPastEnd, 0},
      {"back from past the end", -1, 1, 3, kOnRecord, 0},
      {"sixth from the first", 6, 0, 6, kPastEnd, 0},
      {"back two from past the end", -2, 1, 1, kOnRecord, 0},
      {"zeroth from the first", 0, 0, 5, kBeforeStart, 0},
      {"one after the last", 1, 2, 6, kPastEnd, 0},
      {"far back from the last", -9, 2, 5, kBeforeStart, 0},
      {"unknown origin", 1, 3, 0, 0, kErrBadOrigin},
  };
  for (const Step& s : script) {
    SCOPED_TRACE(s.name);
    uint32_t got = 0;
    Caught c = catch_error([&] { got = dbf_go(*t_, s.n, s.origin); });
    ASSERT_EQ(c.code, s.code);
    if (s.code != 0) continue;
    EXPECT_EQ(got, s.record);
    EXPECT_EQ(t_->current, s.record);
    EXPECT_EQ(dbf_status(*t_), s.status);
  }
}

TEST_F(NdxGoTest, KeyChangeMovesTheOneEntryAfterEqualKeys) {
  ASSERT_EQ(catch_error([&] {
              dbf_goto(*t_, 5, 0);
              write_key("D");  // A(5) becomes D: after D(1)
              dbf_goto(*t_, 1, 0);
              write_key("C");
              write_key("B");  // two writes, one change: D(1) becomes B, after B(2) B(4)
            }).code, 0);
  EXPECT_EQ(walk(), (std::vector<uint32_t>{2, 4, 1, 5, 3}));
  EXPECT_EQ(walk(true), (std::vector<uint32_t>{3, 5, 1, 4, 2}));
  NdxTreeReport r = check(5);
  EXPECT_TRUE(r.ok()) << problems_of(r);
  reopen();
  EXPECT_EQ(walk(), (std::vector<uint32_t>{2, 4, 1, 5, 3}));
}

TEST_F(NdxTest, SeekPrefixesAndWholeKeys) {
  make_table(69);
  std::string a(64, 'a'), b(64, 'b');
  const std::vector<std::string> keys = {a + "xW6152", a + "xB3344", b + "yW0102", a + "wB1010",
                                         "AB", "ABC"};
  ASSERT_EQ(catch_error([&] {
              for (const auto& k : keys) append_key(k);
            }).code, 0);
  struct Case {
    const char* name;
    bool exact;
    std::string text;
    int found;
    uint32_t record;  // expected current record
  } cases[] = {
      {"65-character prefix: first in key order", false, a + "x", 1, 2},
      {"65-character prefix of the other one", false, a + "w", 1, 4},
      {"whole key", false, b + "yW010", 1, 3},
      {"prefix matching nothing", false, a + "z", 0, 7},
      {"text before every key", false, "0", 0, 7},
      {"short prefix", false, "A", 1, 5},
      {"exact: whole key filled with blanks", true, "AB", 1, 5},
      {"exact: prefix is not enough", true, a + "x", 0, 7},
      {"exact: longer key", true, "ABC", 1, 6},
      {"text longer than the key is not cut to it", false, b + "yW0102", 0, 7},
      {"exact: text longer than the key", true, b + "yW0102", 0, 7},
      {"blanks beyond the key length are the key's own fill", false, b + "yW010  ", 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dbf_set_exact(engine_, c.exact);
    int found = -1;
    ASSERT_EQ(catch_error([&] {
                dbf_goto(*t_, 1, 0);
                found = dbf_seek(*t_, c.text.c_str());
              }).code, 0);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(t_->found, c.found == 1);
    EXPECT_EQ(t_->current, c.record);
    EXPECT_EQ(dbf_status(*t_), c.found ? kOnRecord : kPastEnd);
  }
  // A failed seek while past the end stays there; the next step back reaches the last entry.
  dbf_set_exact(engine_, false);
  uint32_t last = 0;
  ASSERT_EQ(catch_error([&] {
              EXPECT_EQ(dbf_seek(*t_, "zzz"), 0);
              EXPECT_EQ(dbf_seek(*t_, "zzz"), 0);
              last = dbf_go(*t_, -1, 1);
            }).code, 0);
  EXPECT_EQ(last, 3u);
}

TEST_F(NdxTest, EmptyIndexPositionsPastTheEnd) {
  make_table(6);
  uint32_t r = 0;
  int found = -1;
  ASSERT_EQ(catch_error([&] {
              r = dbf_go(*t_, 1, 0);
              found = dbf_seek(*t_, "A");
            }).code, 0);
  EXPECT_EQ(r, 1u);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(dbf_status(*t_), kPastEnd);
  ASSERT_EQ(catch_error([&] { r = dbf_go(*t_, 0, 2); }).code, 0);
  EXPECT_EQ(dbf_status(*t_), kPastEnd);
}

TEST_F(NdxTest, SlotsOriginsAndKeysRefusedWithTheirCodes) {
  make_table(6);
  ASSERT_EQ(catch_error([&] {
              ndx_create(engine_, path("k2.ndx").c_str(), "P", 0, 6);
              ndx_create(engine_, path("bad.ndx").c_str(), "K='A'", 0, 6);
            }).code,
            0);
  std::string k2 = path("k2.ndx");
  struct Case {
    const char* name;
    std::function<void()> run;
    int code;
    bool names_file;
  } cases[] = {
      {"taken slot", [&] { ndx_open(*t_, k2.c_str(), 1); }, kErrSlotTaken, true},
      {"slot out of range", [&] { ndx_open(*t_, k2.c_str(), 10); }, kErrSlotTaken, true},
      {"missing file", [&] { ndx_open(*t_, path("none.ndx").c_str(), -1); }, ENOENT, true},
      {"bad origin", [&] { dbf_go(*t_, 1, 7); }, kErrBadOrigin, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Caught got = catch_error(c.run);
    EXPECT_EQ(got.code, c.code);
    if (c.names_file) {
      EXPECT_NE(got.message.find(".ndx"), std::string::npos) << got.message;
    }
  }
  // Slots 2..9 fill up, then there is no free slot.
  for (int s = 2; s < kIndexSlots; ++s) {
    ASSERT_EQ(catch_error([&] { EXPECT_EQ(ndx_open(*t_, k2.c_str(), -1), s); }).code, 0);
  }
  EXPECT_EQ(catch_error([&] { ndx_open(*t_, k2.c_str(), -1); }).code, kErrNoFreeSlot);
  close_table();

  // A key expression of the wrong type raises before any key is formed.
  Caught c = catch_error([&] {
    t_ = dbf_open(engine_, path("t.dbf").c_str(), 0);
    ndx_open(*t_, path("bad.ndx").c_str(), 1);
    append_key("A");
    dbf_flush(*t_);
  });
  EXPECT_EQ(c.code, kErrExprType);
}

TEST_F(NdxTest, SeekWithoutControllingIndexAndMissingEntry) {
  make_table(6);
  ASSERT_EQ(catch_error([&] { append_key("A"); }).code, 0);
  close_table();
  ASSERT_EQ(
      catch_error([&] { ndx_create(engine_, path("later.ndx").c_str(), "K", 0, 6); }).code,
      0);
  Caught c = catch_error([&] {
    t_ = dbf_open(engine_, path("t.dbf").c_str(), 0);
    ndx_open(*t_, path("later.ndx").c_str(), 2);  // not the controlling slot
    dbf_seek(*t_, "A");
  });
  EXPECT_EQ(c.code, kErrNoIndex);
  close_table();
  // An index made after the record exists lacks its entry: relocating it fails.
  c = catch_error([&] {
    t_ = dbf_open(engine_, path("t.dbf").c_str(), 0);
    ndx_open(*t_, path("later.ndx").c_str(), 1);
    dbf_goto(*t_, 1, 0);
    dbf_go(*t_, 1, 1);
  });
  EXPECT_EQ(c.code, kErrKeyNotFound);
}

}  // namespace
}  // namespace kly::engine::testing

namespace kly::engine::testing {
namespace {

// A date key is its YYYYMMDD number as an 8-byte real: dates order by time, and a numeric seek
// finds them.
TEST_F(NdxTest, DateKeysAreTheirNumbersAsReals) {
  FieldDescriptor fields[] = {field("D", 'D', 8)};
  int found = -1;
  Caught c = catch_error([&] {
    dbf_create(engine_, path("d.dbf").c_str(), 1, fields);
    ndx_create(engine_, path("d.ndx").c_str(), "D", 1, 8);
    t_ = dbf_open(engine_, path("d.dbf").c_str(), 0);
    ndx_open(*t_, path("d.ndx").c_str(), 1);
    for (const char* d : {"19991231", "19850102", "19900615"}) {
      dbf_append(*t_);
      std::memcpy(dbf_write_record(*t_), d, 8);
    }
    dbf_flush(*t_);
    found = dbf_seek(*t_, "19900615");
  });
  ASSERT_EQ(c.code, 0) << c.message;
  EXPECT_EQ(found, 1);
  EXPECT_EQ(t_->current, 3u);
  EXPECT_EQ(walk(), (std::vector<uint32_t>{2, 3, 1}));
  ASSERT_EQ(catch_error([&] { dbf_go(*t_, 1, 0); }).code, 0);
  EXPECT_EQ(ndx_get_number(reinterpret_cast<const uint8_t*>(ndx_current_key(index()).data())),
            19850102.0);
}

}  // namespace
}  // namespace kly::engine::testing

namespace kly::engine::testing {
namespace {

// A key expression is read as far as it goes: what cannot continue it (a second name, a stray
// character) ends it quietly, and the key is the value of what came before.
TEST_F(NdxTest, KeyExpressionEndsWhereItCannotGoOn) {
  for (const char* expression : {"K P", "K ;junk", "K+P junk"}) {
    SCOPED_TRACE(expression);
    make_table(6);
    close_table();
    ASSERT_EQ(catch_error([&] {
                ndx_create(engine_, path("t.ndx").c_str(), expression, 0, 6);
              }).code,
              0);
    reopen();
    int found = -1;
    Caught c = catch_error([&] {
      for (const char* k : {"C", "A", "B"}) {
        append_key(k);
        std::memcpy(dbf_write_record(*t_) + width_ + 15, "zzzzzz", 6);  // P
      }
      found = dbf_seek(*t_, "B");
    });
    ASSERT_EQ(c.code, 0) << c.message;
    EXPECT_EQ(found, 1);
    EXPECT_EQ(t_->current, 3u);
    EXPECT_EQ(walk(), (std::vector<uint32_t>{2, 3, 1}));
    close_table();
    std::filesystem::remove(path("t.dbf"));
    std::filesystem::remove(path("t.ndx"));
  }
}

}  // namespace
}  // namespace kly::engine::testing

namespace kly::engine::testing {
namespace {

// Moving back off an empty index leaves the table before its start; a second move back raises.
TEST_F(NdxTest, MovingBackOffAnEmptyIndex) {
  make_table(6);
  struct Step {
    const char* name;
    int32_t n;
    int origin;
    int status;
    int code;
  } script[] = {
      {"one before the last", -1, 2, kBeforeStart, 0},
      {"back again", -1, 1, 0, kErrBeforeStart},
      {"first", 1, 0, kPastEnd, 0},
      {"zeroth from the first", 0, 0, kBeforeStart, 0},
      {"back from before the start", -3, 2, 0, kErrBeforeStart},
  };
  for (const Step& s : script) {
    SCOPED_TRACE(s.name);
    uint32_t got = 0;
    Caught c = catch_error([&] { got = dbf_go(*t_, s.n, s.origin); });
    ASSERT_EQ(c.code, s.code);
    if (s.code != 0) continue;
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(t_->current, 1u);
    EXPECT_EQ(dbf_status(*t_), s.status);
  }
}

}  // namespace
}  // namespace kly::engine::testing

namespace kly::engine::testing {
namespace {

// A key expression of the wrong type refuses every change of a record with its own error, the
// second time too: the keys kept by the other indexes before the failure are not left behind.
TEST_F(NdxTest, WrongTypedKeyRefusesEachChangeAlike) {
  make_table(6);
  ASSERT_EQ(catch_error([&] {
              append_key("A");
              ndx_create(engine_, path("bad.ndx").c_str(), "K='A'", 0, 6);
            }).code, 0);
  close_table();
  ASSERT_EQ(catch_error([&] {
              t_ = dbf_open(engine_, path("t.dbf").c_str(), 0);
              ndx_open(*t_, path("t.ndx").c_str(), 1);
              ndx_open(*t_, path("bad.ndx").c_str(), 2);
            }).code,
            0);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_EQ(catch_error([&] { write_key("B"); }).code, kErrExprType);
  }
}

}  // namespace
}  // namespace kly::engine::testing
