// Test vocabulary for expressions: a small table whose one record has fields of all five types,
// and a rendering of an evaluation's outcome as one short text ("N:14", "C:[AB ]", "L:T",
// "D:19910315", "M:42", "E:4002" for an engine error), so cases read as (expression, outcome).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/dbf_table.h"
#include "engine/expr_parse.h"
#include "table_fixture.h"

namespace kly::engine::testing {

inline std::string render(const Value& v) {
  char buf[64];
  switch (v.type) {
    case kValueNumeric:
      std::snprintf(buf, sizeof buf, "N:%.15g", v.number);
      return buf;
    case kValueDate:
      return "D:" + std::to_string(v.date);
    case kValueLogical:
      return v.logical ? "L:T" : "L:F";
    case kValueCharacter:
      return "C:[" + std::string(v.chars.text, v.chars.length) + "]";
    case kValueMemo:
      return "M:" + std::to_string(v.memo);
    default:
      return "T:" + std::to_string(v.type);
  }
}

// Evaluates text in engine against table (may be null) and renders the value or the raised code.
inline std::string outcome(Engine& engine, const char* text, DbfTable* table) {
  std::string out;
  Caught c = catch_error(engine, [&] { out = render(*expr_eval(engine, text, nullptr, table)); });
  if (c.code != 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "E:%X", c.code);
    return buf;
  }
  return out;
}

struct ExprCase {
  const char* text;
  const char* expected;
};

// One record with every field type:
//   NAME C10 "Smith     "   N N3 "  1"   QTY N5.1 "  3.5"   BORN D8 "19910315"
//   NODATE D8 blank          L L1 "T"    NOTE M10 "        42"   DATE C4 "XMAS"   F L1 "n"
class ExprTable : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    FieldDescriptor f[] = {field("NAME", 'C', 10), field("N", 'N', 3),
                           field("QTY", 'N', 5, 1), field("BORN", 'D', 8),
                           field("NODATE", 'D', 8), field("L", 'L', 1),
                           field("NOTE", 'M', 10), field("DATE", 'C', 4),
                           field("F", 'L', 1)};
    const std::string p = path("ALL.DBF");
    dbf_create(engine_, p.c_str(), 9, f);
    table_ = dbf_open(engine_, p.c_str(), 0);
    dbf_append(*table_);
    const char record[] = "Smith       1  3.519910315        T        42XMASn";
    uint8_t* r = dbf_write_record(*table_);
    ASSERT_EQ(std::strlen(record), table_->record_length - 1u);
    std::memcpy(r, record, std::strlen(record));
  }
  void TearDown() override {
    dbf_close(table_);
    ScratchDir::TearDown();
  }
  std::string eval(const char* text) { return outcome(engine_, text, table_.get()); }
  void check_all(const ExprCase* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      SCOPED_TRACE(cases[i].text);
      EXPECT_EQ(eval(cases[i].text), cases[i].expected);
    }
  }
  template <size_t N>
  void check_all(const ExprCase (&cases)[N]) { check_all(cases, N); }

  Table table_;
};

}  // namespace kly::engine::testing
