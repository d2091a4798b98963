/*
 * Checks how the engine turns a record's field text into typed values and back, using a six-field
 * table with one record that the fixture builds fresh for each test. Tests set raw field bytes
 * with set_text and read typed results through field_value or a whole packed Row through
 * dbf_get_row; dbf_put_row is then checked byte for byte with get_text. Some tests rewrite header
 * bytes of a created file to get tables this engine would not make itself.
 */
#include "engine/field_value.h"

#include "engine/error_codes.h"
#include "engine/memory.h"
#include "engine/table_format.h"
#include "table_fixture.h"

namespace kly::engine {
namespace {

using testing::catch_error;
using testing::field;

// A table with one field of every type plus an unknown one, and one record.
class FieldValues : public testing::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    // Widths 10+8+1+10+5+5 give the offsets used below; NOTENUM is character despite its name, and
    // becomes the field whose type letter TypeChecks replaces.
    FieldDescriptor f[] = {field("NAME", 'C', 10), field("BORN", 'D', 8), field("OK", 'L', 1),
                           field("NOTE", 'M', 10), field("SCORE", 'N', 5, 1), field("NOTENUM", 'C', 5)};
    std::string p = path("f.dbf");
    dbf_create(engine_, p.c_str(), 6, f);
    table_ = dbf_open(engine_, p.c_str(), 0);
    t_ = table_.get();
    // One appended record gives field_value and the row calls a current record to work on.
    dbf_append(*t_);
  }
  void TearDown() override {
    dbf_close(table_);
    ScratchDir::TearDown();
  }
  // Sets the record's text of a field directly.
  void set_text(const char* name, const std::string& text) {
    const FieldDescriptor& d = field_descriptor(t_, field_index(t_, name));
    uint8_t* r = dbf_write_record(*t_) + field_offset(d);
    // The text must fill the field exactly; on a mismatch ASSERT_EQ returns only from this helper,
    // so the calling test goes on with the old bytes.
    ASSERT_EQ(text.size(), d.width);
    std::memcpy(r, text.data(), text.size());
  }
  std::string get_text(const char* name) {
    const FieldDescriptor& d = field_descriptor(t_, field_index(t_, name));
    // Returns the field's raw bytes, padding included, with no trimming.
    return std::string(reinterpret_cast<const char*>(dbf_read_record(*t_)) + field_offset(d), d.width);
  }

  Table table_;
  DbfTable* t_ = nullptr;  // table_'s table
};

// The row image of the table above.
#pragma pack(push, 1)
struct Row {
  // Each character field takes its width plus one byte for a terminating NUL: 10+1 here, 5+1 for
  // notenum.
  char name[11];
  int32_t born;
  // Date, logical and memo fields map to int32, int16 and int32, the numeric field to a double,
  // whatever their widths in the file.
  int16_t ok;
  int32_t note;
  double score;
  char notenum[6];
};
#pragma pack(pop)

TEST_F(FieldValues, LookupByNameAndNumber) {
  // Lookup ignores case, so "notenum" and "Name" both match.
  EXPECT_EQ(field_index(t_, "notenum"), 5);
  EXPECT_EQ(field_index(t_, "Name"), 0);
  // Neither a prefix nor a longer name matches; the name must match in full.
  EXPECT_EQ(catch_error([&] { field_index(t_, "NOTENU"); }).code, kErrNoField);
  EXPECT_EQ(catch_error([&] { field_index(t_, "NOTENUMX"); }).code, kErrNoField);
  EXPECT_EQ(catch_error([&] { field_index(nullptr, "NAME"); }).code, kErrNoTable);
  EXPECT_EQ(catch_error([&] { field_descriptor(t_, 6); }).code, kErrNoField);
  EXPECT_EQ(catch_error([&] { field_descriptor(t_, -1); }).code, kErrNoField);
  EXPECT_EQ(catch_error([&] { field_descriptor(nullptr, 0); }).code, kErrNoTable);
  EXPECT_EQ(field_descriptor(t_, 4).decimals, 1);
  // 29 is the sum of the widths of the four fields before SCORE.
  EXPECT_EQ(field_offset(field_descriptor(t_, 4)), 10 + 8 + 1 + 10);
  // The packed Row must match the engine's row size exactly, or every dbf_get_row below would
  // overrun or underfill it.
  EXPECT_EQ(dbf_row_size(*t_), sizeof(Row));
}

TEST_F(FieldValues, ReadingEachType) {
  struct Case {
    const char* name;
    const char* field;
    std::string text;
    uint16_t type;
    double expected;  // numeric payload, date, logical or memo as a number
  } cases[] = {
      {"date", "BORN", "19910315", kValueDate, 19910315},
      {"blank date", "BORN", "        ", kValueDate, 0},
      {"y", "OK", "y", kValueLogical, 1},
      {"Y", "OK", "Y", kValueLogical, 1},
      {"t", "OK", "t", kValueLogical, 1},
      {"T", "OK", "T", kValueLogical, 1},
      {"?", "OK", "?", kValueLogical, 0},
      {"N", "OK", "N", kValueLogical, 0},
      {"F", "OK", "F", kValueLogical, 0},
      {"blank logical", "OK", " ", kValueLogical, 0},
      {"memo block", "NOTE", "        42", kValueMemo, 42},
      {"blank memo", "NOTE", "          ", kValueMemo, 0},
      {"number", "SCORE", " -3.5", kValueNumeric, -3.5},
      {"blank number", "SCORE", "     ", kValueNumeric, 0},
      {"not a number", "SCORE", "abcde", kValueNumeric, 0},
      // Decimal only, as VAL reads a text.
      {"hexadecimal", "SCORE", " 0x10", kValueNumeric, 0},
      {"infinity", "SCORE", "  inf", kValueNumeric, 0},
      {"not-a-number", "SCORE", "  nan", kValueNumeric, 0},
      {"exponent", "SCORE", " 2e-1", kValueNumeric, 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_text(c.field, c.text);
    const Value& v = field_value(t_, field_index(t_, c.field), 0);
    ASSERT_EQ(v.type, c.type);
    // Each payload becomes a double for one comparison; a logical is reduced to 0 or 1, so any
    // nonzero logical counts as true.
    double got = v.type == kValueDate      ? v.date
                 : v.type == kValueLogical ? (v.logical != 0 ? 1 : 0)
                 : v.type == kValueMemo    ? v.memo
                                           : v.number;
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(FieldValues, CharacterValueIsAFreshTaggedBlock) {
  set_text("NAME", "Kasparov  ");
  const Value& v = field_value(t_, 0, 'C');
  ASSERT_EQ(v.type, kValueCharacter);
  EXPECT_EQ(v.chars.length, 10);
  EXPECT_STREQ(v.chars.text, "Kasparov  ");
  EXPECT_EQ(mem_tag(*t_->engine, v.chars.text), kTagFieldText);
  const char* first = v.chars.text;
  // Reading any other field releases the block handed out before, so a caller must copy a
  // character value before the next field_value call.
  field_value(t_, 1, 0);
  EXPECT_EQ(mem_tag(*t_->engine, first), -1) << "the previous text is released by the next call";
}

TEST_F(FieldValues, TypeChecks) {
  EXPECT_EQ(catch_error([&] { field_value(t_, 0, 'N'); }).code, kErrFieldType);
  // The type letter 'N' matches SCORE, so no error is raised; letter 0 asks for no check, as in
  // ReadingEachType.
  EXPECT_EQ(catch_error([&] { field_value(t_, 4, 'N'); }).code, 0);
  EXPECT_EQ(catch_error([&] { field_value(t_, 9, 0); }).code, kErrNoField);
  // A type letter the engine does not know, as a table made elsewhere may hold.
  const_cast<FieldDescriptor&>(field_descriptor(t_, 5)).type = 'F';
  EXPECT_EQ(catch_error([&] { field_value(t_, 5, 0); }).code, kErrBadFieldType);
  Row row;
  EXPECT_EQ(catch_error([&] { dbf_get_row(t_, &row); }).code, 0) << "other types take no room";
  // NOTENUM's six bytes drop out of the row image once its type is unknown.
  EXPECT_EQ(dbf_row_size(*t_), sizeof(Row) - 6);
}

TEST_F(FieldValues, NumericFieldWiderThan29IsRefused) {
  // A table made elsewhere: a numeric field of width 30.
  FieldDescriptor f[] = {field("WIDE", 'C', 30)};
  std::string p = path("wide.dbf");
  dbf_create(engine_, p.c_str(), 1, f);
  std::vector<uint8_t> bytes = testing::read_file(p);
  // The first field descriptor follows the 32-byte file header, and its type letter sits at byte
  // 11 of it.
  bytes[32 + 11] = 'N';
  testing::write_file(p, bytes);
  Table table = dbf_open(engine_, p.c_str(), 0);
  DbfTable* t = table.get();
  dbf_append(*t);
  EXPECT_EQ(catch_error([&] { field_value(t, 0, 0); }).code, kErrNumericWidth);
  double row = 0;
  // A single double is enough as a row buffer, since the one field is numeric.
  EXPECT_EQ(catch_error([&] { dbf_get_row(t, &row); }).code, kErrNumericWidth);
  dbf_close(table);
}

TEST_F(FieldValues, RowImageRoundTrip) {
  Row in = {};
  std::strcpy(in.name, "Tal");
  in.born = 19361109;
  in.ok = 1;
  in.note = 7;
  in.score = 3.14159;
  // "00012" fills notenum's five characters and its NUL.
  std::strcpy(in.notenum, "00012");
  dbf_put_row(t_, &in);
  EXPECT_EQ(get_text("NAME"), "Tal       ");
  EXPECT_EQ(get_text("BORN"), "19361109");
  EXPECT_EQ(get_text("OK"), "T");
  EXPECT_EQ(get_text("NOTE"), "         7");
  // 3.14159 is written with the field's one decimal in width 5, right-aligned.
  EXPECT_EQ(get_text("SCORE"), "  3.1");
  EXPECT_EQ(get_text("NOTENUM"), "00012");
  Row out;
  // The fill bytes prove that dbf_get_row writes each NUL itself; otherwise EXPECT_STREQ would run
  // into 0x55 bytes.
  std::memset(&out, 0x55, sizeof out);
  dbf_get_row(t_, &out);
  // Name comes back with its trailing spaces; only the NUL after the tenth character is added.
  EXPECT_STREQ(out.name, "Tal       ");
  EXPECT_EQ(+out.born, 19361109);
  EXPECT_EQ(+out.ok, 1);
  EXPECT_EQ(+out.note, 7);
  // The value comes from the stored text "  3.1", not from the 3.14159 that was put.
  EXPECT_DOUBLE_EQ(+out.score, 3.1);
  EXPECT_STREQ(out.notenum, "00012");
}

TEST_F(FieldValues, WritingEdgeValues) {
  struct Case {
    const char* name;
    int32_t born;
    int16_t ok;
    double score;
    const char* text;
    const char* born_text;
    const char* ok_text;
    const char* score_text;
    const char* name_text;
  } cases[] = {
      {"zero date is blank", 0, 0, 0, "", "        ", "F", "  0.0", "          "},
      {"number too wide keeps its end", 19910315, 256, 12345.6, "exactly10c", "19910315", "F",
       "345.6", "exactly10c"},
      {"longer text is cut", 20240101, 2, -1.25, "much longer than ten", "20240101", "T", " -1.2",
       "much longe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Row in = {};
    // At most ten bytes are copied, so name[10] keeps the zero from in = {} and the text stays
    // terminated.
    std::memcpy(in.name, c.text, std::min<size_t>(std::strlen(c.text), 10));
    in.born = c.born;
    in.ok = c.ok;
    in.score = c.score;
    dbf_put_row(t_, &in);
    EXPECT_EQ(get_text("BORN"), c.born_text);
    EXPECT_EQ(get_text("OK"), c.ok_text);
    EXPECT_EQ(get_text("SCORE"), c.score_text);
    EXPECT_EQ(get_text("NAME"), c.name_text);
  }
}

TEST_F(FieldValues, PutRowMarksTheRecordChanged) {
  dbf_close(table_);
  // Reopening clears the flags set by the append in SetUp, so the checks below see only what
  // dbf_put_row sets.
  table_ = dbf_open(engine_, path("f.dbf").c_str(), 0);
  t_ = table_.get();
  EXPECT_FALSE(t_->record_changed);
  Row in = {};
  std::strcpy(in.name, "x");
  dbf_put_row(t_, &in);
  EXPECT_TRUE(t_->record_changed);
  EXPECT_TRUE(t_->table_changed);
}

// A table made elsewhere with a date field narrower than eight characters and a logical field of
// width 0: reading them never takes characters of the fields that follow.
TEST_F(FieldValues, NarrowDateAndLogicalStayInsideTheirFields) {
  FieldDescriptor f[] = {field("BORN", 'C', 4), field("REST", 'C', 4), field("OK", 'C', 1),
                         field("NEXT", 'C', 1)};
  std::string p = path("narrow.dbf");
  dbf_create(engine_, p.c_str(), 4, f);
  std::vector<uint8_t> bytes = testing::read_file(p);
  // Descriptors are 32 bytes each after the 32-byte header: 32 is BORN's and 96 is OK's; 11 is the
  // type byte and 16 the width byte.
  bytes[32 + 11] = 'D';
  bytes[96 + 11] = 'L';
  bytes[96 + 16] = 0;
  // Record length is one flag byte plus widths 4+4+1+0 = 10.
  put_le16(&bytes[10], 10);
  testing::write_file(p, bytes);
  Table table = dbf_open(engine_, p.c_str(), 0);
  DbfTable* t = table.get();
  dbf_append(*t);
  // BORN gets "1991", REST "0315" and NEXT "T"; OK has no bytes of its own.
  std::memcpy(dbf_write_record(*t), "19910315T", 9);
  EXPECT_EQ(field_value(t, 0, 'D').date, 0);
  EXPECT_EQ(field_value(t, 2, 'L').logical, 0);
  struct {
    int32_t born;
    // The character fields take width plus one, as in Row; the packed attribute stops padding
    // before ok.
    char rest[5];
    int16_t ok;
    char next[2];
  } __attribute__((packed)) row;
  dbf_get_row(t, &row);
  EXPECT_EQ(row.born, 0);
  EXPECT_EQ(row.ok, 0);
  // NEXT still holds its own "T", which the width-0 logical did not take.
  EXPECT_STREQ(row.next, "T");
  dbf_close(table);
}

}  // namespace
}  // namespace kly::engine
