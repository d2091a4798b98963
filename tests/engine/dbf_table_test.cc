/*
 * Exercises the table engine through its file bytes and its calls: creating tables from field
 * descriptors, opening them, appending, moving between records, caching changed records, deletion
 * flags, scrambling, and refusing damaged files. The Table fixture, built on ScratchDir, supplies
 * path() and engine_; make_three creates the usual three-field table and record_text reads the
 * current record's field bytes. Most tests write through the calls and then check raw bytes with
 * read_file: a 32-byte prefix, one 32-byte descriptor per field, a 0x0D terminator, then records
 * of record_length bytes. Errors are observed with catch_error, which returns the raised code and
 * message.
 */
#include "engine/dbf_table.h"

#include <ctime>
#include <functional>

#include "engine/dbf_records.h"
#include "engine/error_codes.h"
#include "engine/memory.h"
#include "engine/table_format.h"
#include "table_fixture.h"

namespace kly::engine {
namespace {

using testing::append_text;
using testing::catch_error;
using testing::field;
using testing::read_file;
using testing::write_file;

class Table : public testing::ScratchDir {
 protected:
  // A table of three character fields of widths 5, 1 and 30.
  std::string make_three(const char* name = "T.DBF") {
    // Widths 5 + 1 + 30 give 36 field bytes plus one deletion byte, so the record length is 37;
    // the header is 32 + 3 × 32 + 1 = 129 bytes.
    FieldDescriptor f[] = {field("NAME", 'C', 5), field("FLAG", 'C', 1), field("TEXT", 'C', 30)};
    std::string p = path(name);
    dbf_create(engine_, p.c_str(), 3, f);
    return p;
  }
  // dbf_read_record points past the deletion byte: the tests see record 1's flag at file byte 129
  // and its first field byte at 130. Taking record_length - 1 bytes therefore returns just the
  // fields.
  static std::string record_text(DbfTable& t) {
    const uint8_t* r = dbf_read_record(t);
    return std::string(reinterpret_cast<const char*>(r), t.record_length - 1u);
  }
};

TEST_F(Table, CreateWritesHeaderDescriptorsAndTerminator) {
  std::string p = make_three();
  std::vector<uint8_t> bytes = read_file(p);
  // No records yet, so the file is the 129-byte header alone.
  ASSERT_EQ(bytes.size(), 129u);
  EXPECT_EQ(bytes[0], 0x03);
  uint8_t date[3];
  today(posix_file_system(), date);
  EXPECT_EQ(bytes[1], date[0]);
  EXPECT_EQ(bytes[2], date[1]);
  EXPECT_EQ(bytes[3], date[2]);
  // Bytes 4-7 hold the record count, 8-9 the header length and 10-11 the record length, all
  // little-endian.
  EXPECT_EQ(get_le32(&bytes[4]), 0u);
  EXPECT_EQ(get_le16(&bytes[8]), 129);
  EXPECT_EQ(get_le16(&bytes[10]), 37);
  for (int i = 12; i < 32; ++i) EXPECT_EQ(bytes[i], 0) << i;
  // The second descriptor starts at 32 + 32 = 64; its name is NUL-terminated, the type letter is
  // at byte 11 and the width at byte 16.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[64])), "FLAG");
  EXPECT_EQ(bytes[64 + 11], 'C');
  EXPECT_EQ(bytes[64 + 16], 1);
  EXPECT_EQ(bytes[128], 0x0D);
}

TEST_F(Table, CreateValidatesAndCompletesFields) {
  struct Case {
    const char* name;
    std::vector<FieldDescriptor> fields;
    int code;
    int record_length;  // when created
  } cases[] = {
      {"lower-case name and type", {field("moves", 'c', 10)}, 0, 11},
      {"date forced to 8", {field("WHEN", 'd', 0)}, 0, 9},
      {"logical forced to 1", {field("OK", 'L', 7, 3)}, 0, 2},
      {"numeric 19 with decimals", {field("N", 'N', 19, 17)}, 0, 20},
      {"empty name", {field("", 'C', 1)}, kErrFieldName, 0},
      {"11-character name", {field("ABCDEFGHIJK", 'C', 1)}, kErrFieldName, 0},
      {"digit first", {field("1A", 'C', 1)}, kErrFieldName, 0},
      {"underscore first", {field("_A", 'C', 1)}, kErrFieldName, 0},
      {"minus inside", {field("A-B", 'C', 1)}, kErrFieldName, 0},
      {"10 characters with digit and underscore", {field("A_1234567Z", 'C', 1)}, 0, 2},
      {"same name in other case", {field("frs", 'C', 1), field("FRS", 'C', 2)}, kErrDuplicateField, 0},
      {"unknown type", {field("A", 'X', 1)}, kErrFieldTypeLetter, 0},
      {"character 255", {field("A", 'C', 255)}, kErrFieldWidth, 0},
      {"character 0", {field("A", 'C', 0)}, kErrFieldWidth, 0},
      {"character 254", {field("A", 'C', 254)}, 0, 255},
      {"numeric 20", {field("A", 'N', 20)}, kErrFieldWidth, 0},
      {"numeric 0", {field("A", 'N', 0)}, kErrFieldWidth, 0},
      {"decimals width-1", {field("A", 'N', 5, 4)}, kErrFieldDecimals, 0},
      {"decimals width-2", {field("A", 'N', 5, 3)}, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string p = path("v.dbf");
    // Removing the file first lets the existence check below reflect this case alone.
    std::remove(p.c_str());
    // Kept to show that dbf_create upper-cases and fixes widths in its own copy, not in the
    // caller's array.
    std::vector<FieldDescriptor> before = c.fields;
    auto e = catch_error([&] {
      dbf_create(engine_, p.c_str(), static_cast<int>(c.fields.size()), c.fields.data());
    });
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(std::memcmp(before.data(), c.fields.data(), before.size() * sizeof before[0]), 0)
        << "the caller's descriptors are not changed";
    if (c.code != 0) {
      EXPECT_FALSE(std::filesystem::exists(p)) << "nothing is written for refused fields";
      continue;
    }
    std::vector<uint8_t> bytes = read_file(p);
    ASSERT_GE(bytes.size(), 65u);
    // The record length is the sum of the stored widths plus one: a numeric 19 gives 20, and a
    // date forced to width 8 gives 9.
    EXPECT_EQ(get_le16(&bytes[10]), c.record_length);
    const uint8_t* d = &bytes[32];
    // The first descriptor sits at 32; a lower-case type letter such as 'c' is stored as 'C'.
    EXPECT_TRUE(std::isupper(d[11]));
    for (int i = 0; d[i] != 0 && i < 11; ++i) EXPECT_FALSE(std::islower(d[i]));
  }
}

TEST_F(Table, MemoFieldMakesAMemoFile) {
  FieldDescriptor f[] = {field("NOTE", 'm', 3), field("KEY", 'C', 4)};
  std::string p = path("Memo.dbf");
  dbf_create(engine_, p.c_str(), 2, f);
  std::vector<uint8_t> table = read_file(p);
  // A memo field turns the version byte into 0x83 and has its stored width forced to 10 whatever
  // was asked.
  EXPECT_EQ(table[0], 0x83);
  EXPECT_EQ(table[32 + 16], 10);
  // The memo file is the table's name with the extension DBT; it is one 512-byte block whose first
  // four bytes hold 1 and the rest zeros.
  std::vector<uint8_t> memo = read_file(path("Memo.DBT"));
  ASSERT_EQ(memo.size(), 512u);
  EXPECT_EQ(get_le32(memo.data()), 1u);
  for (size_t i = 4; i < memo.size(); ++i) ASSERT_EQ(memo[i], 0) << i;
  engine::Table t = dbf_open(engine_, p.c_str(), 0);
  EXPECT_GE(t->memo_fd, 0);
  EXPECT_EQ(get_le32(dbt_read_block(*t, 0)), 1u);
  const uint8_t* past = dbt_read_block(*t, 3);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(past[i], ' ') << "blocks past the end read as blanks";
  dbf_close(t);
  t = dbf_open(engine_, make_three().c_str(), 0);
  // A table without a memo field has no memo file, so reading a memo block raises kErrNoMemo.
  EXPECT_EQ(catch_error([&] { dbt_read_block(*t, 0); }).code, kErrNoMemo);
  dbf_close(t);
}

TEST_F(Table, OpenEmptyTableIsPastItsEnd) {
  engine::Table t = dbf_open(engine_, make_three().c_str(), 0);
  // With no records, the table opens on record 1 and reports that it is past its end.
  EXPECT_EQ(dbf_status(*t), kPastEnd);
  EXPECT_EQ(t->current, 1u);
  EXPECT_EQ(dbf_record_count(*t), 0u);
  EXPECT_EQ(dbf_field_count(*t), 3);
  EXPECT_EQ(record_text(*t), std::string(36, ' ')) << "past the end reads as blanks";
  // There is no record to change, so asking for a writable record raises kErrShortRead.
  EXPECT_EQ(catch_error([&] { dbf_write_record(*t); }).code, kErrShortRead);
  dbf_close(t);
}

TEST_F(Table, OpenFailureNamesTheFile) {
  std::string p = path("missing.dbf");
  auto e = catch_error([&] { dbf_open(engine_, p.c_str(), 0); });
  // The failing open raises the system error number and names the path in the message.
  EXPECT_EQ(e.code, ENOENT);
  EXPECT_EQ(e.message, p);
}

TEST_F(Table, AppendedRecordsReachTheFileAtClose) {
  std::string p = make_three();
  engine::Table t = dbf_open(engine_, p.c_str(), 0);
  // dbf_append returns the new record's number and leaves it as the current record.
  EXPECT_EQ(dbf_append(*t), 1u);
  EXPECT_EQ(record_text(*t), std::string(36, ' ')) << "a new record is blank";
  append_text(*t, "alphaXsome text");
  EXPECT_EQ(dbf_record_count(*t), 2u);
  EXPECT_EQ(t->current, 2u);
  // Header bytes in the file: the date is written with the header; make it stale first.
  std::vector<uint8_t> stale = read_file(p);
  dbf_close(t);
  std::vector<uint8_t> bytes = read_file(p);
  // 129 header bytes plus two records of 37.
  ASSERT_EQ(bytes.size(), 129u + 2 * 37);
  EXPECT_EQ(get_le32(&bytes[4]), 2u);
  uint8_t date[3];
  today(posix_file_system(), date);
  EXPECT_EQ(std::memcmp(&bytes[1], date, 3), 0);
  // The second descriptor (FLAG) stores offset 5: offsets count from the first field byte, not
  // from the deletion byte, so NAME at 0..4 puts FLAG at 5.
  EXPECT_EQ(get_le16(&bytes[32 + 32 + 12]), 5) << "field offsets are kept in descriptor bytes 12-13";
  EXPECT_EQ(bytes[129], ' ');
  // Record 2 starts with a blank deletion flag, then the text padded with blanks to its 36 field
  // bytes.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[129 + 37]), 37),
            " alphaXsome text" + std::string(21, ' '));
  EXPECT_EQ(stale.size(), 129u) << "both records stayed in the record cache until the close";
}

TEST_F(Table, ChangedRecordStaysCachedUntilCommit) {
  std::string p = make_three();
  engine::Table t = dbf_open(engine_, p.c_str(), 0);
  append_text(*t, "one");
  append_text(*t, "two");
  dbf_close(t);
  t = dbf_open(engine_, p.c_str(), 0);
  dbf_goto(*t, 1, 0);
  dbf_write_record(*t)[0] = 'O';
  // Byte 130 is record 1's first field byte; before the commit it still holds the lower-case
  // letter.
  EXPECT_EQ(read_file(p)[130], 'o') << "the change is still in the cache";
  dbf_goto(*t, 2, 0);
  EXPECT_EQ(record_text(*t).substr(0, 3), "two");
  EXPECT_EQ(read_file(p)[130], 'o') << "reading another record leaves it cached";
  dbf_commit(*t);
  EXPECT_EQ(read_file(p)[130], 'O') << "the commit wrote the change";
  dbf_goto(*t, 1, 0);
  EXPECT_EQ(record_text(*t).substr(0, 3), "One");
  dbf_close(t);
}

// Appended records reach the file in runs of adjacent records (when the cache needs room, and at
// the commit): the file holds the same bytes as when each record is written alone, scrambled or
// not.
TEST_F(Table, RecordsWrittenInRunsGiveTheSameBytes) {
  for (bool scramble : {false, true}) {
    SCOPED_TRACE(scramble ? "scrambled" : "plain");
    // Scrambling is an engine-wide switch, read when records are written.
    dbf_set_scramble(engine_, scramble);
    std::vector<uint8_t> bytes[2];
    for (int one_by_one = 0; one_by_one < 2; ++one_by_one) {
      std::string p = make_three(one_by_one ? "ONE.DBF" : "RUNS.DBF");
      engine::Table t = dbf_open(engine_, p.c_str(), 0);
      for (int i = 0; i < 150; ++i) {
        append_text(*t, "r" + std::to_string(i) + " some text for record " + std::to_string(i));
        // Committing after each append makes each record reach the file on its own, the reference
        // for the file written in runs.
        if (one_by_one) dbf_commit(*t);
        if (i == 100) {  // and a change of an earlier record between runs
          dbf_goto(*t, 40, 0);
          dbf_write_record(*t)[0] = 'X';
          // Origin 2 with offset 0 goes back to the last record, so the appends that follow
          // continue from there.
          dbf_goto(*t, 0, 2);
        }
      }
      dbf_close(t);
      bytes[one_by_one] = read_file(p);
    }
    ASSERT_EQ(bytes[0].size(), 129u + 150 * 37);
    EXPECT_TRUE(bytes[0] == bytes[1]);
    // Record 40's first field byte is at 129 + 39 × 37 + 1; with scrambling on it is stored as the
    // letter XOR 0x13.
    EXPECT_EQ(bytes[0][129 + 39 * 37 + 1], scramble ? ('X' ^ 0x13) : 'X');
  }
}

TEST_F(Table, GotoOrigins) {
  std::string p = make_three();
  engine::Table t = dbf_open(engine_, p.c_str(), 0);
  for (int i = 0; i < 5; ++i) append_text(*t, std::to_string(i + 1));
  struct Step {
    const char* name;
    int32_t n;
    // 0 counts from record 1, 1 from the current record, 2 from the last record.
    int origin;
    int code;
    uint32_t record;
    int status;
  } steps[] = {
      {"absolute", 3, 0, 0, 3, kOnRecord},
      {"relative forward", 1, 1, 0, 4, kOnRecord},
      {"relative zero", 0, 1, 0, 4, kOnRecord},
      {"relative back", -2, 1, 0, 2, kOnRecord},
      {"from the end", -1, 2, 0, 4, kOnRecord},
      {"last", 0, 2, 0, 5, kOnRecord},
      {"past the end", 1, 1, 0, 6, kPastEnd},
      {"again past the end", 1, 1, kErrShortRead, 6, kPastEnd},
      {"record 1 from past the end", 1, 0, 0, 1, kOnRecord},
      {"before the start", -1, 1, 0, 1, kBeforeStart},
      {"again before the start", 0, 0, kErrBeforeStart, 1, kBeforeStart},
      {"bad origin", 1, 3, kErrBadOrigin, 1, kBeforeStart},
      {"back on a record", 5, 0, 0, 5, kOnRecord},
  };
  // The steps share the table: each one starts at the record where the previous step left it.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    uint32_t got = 0;
    // got is set only when dbf_goto returns, so it is compared only in the steps that raise
    // nothing.
    EXPECT_EQ(catch_error([&] { got = dbf_goto(*t, s.n, s.origin); }).code, s.code);
    if (s.code == 0) {
      EXPECT_EQ(got, s.record);
    }
    EXPECT_EQ(t->current, s.record);
    // A failed step leaves both the current record and the status as the step before set them.
    EXPECT_EQ(dbf_status(*t), s.status);
  }
  EXPECT_EQ(record_text(*t).substr(0, 1), "5");
  dbf_close(t);
}

TEST_F(Table, DeletionFlag) {
  std::string p = make_three();
  engine::Table t = dbf_open(engine_, p.c_str(), 0);
  append_text(*t, "x");
  EXPECT_FALSE(dbf_deleted(*t));
  dbf_set_deleted(*t, true);
  EXPECT_TRUE(dbf_deleted(*t));
  dbf_close(t);
  // The deletion flag is the record's first byte, set to '*' for a deleted record.
  EXPECT_EQ(read_file(p)[129], '*');
}

TEST_F(Table, ScrambledRecordsReadBackPlain) {
  std::string p = make_three();
  engine::Table t = dbf_open(engine_, p.c_str(), 0);
  dbf_set_scramble(engine_, true);
  append_text(*t, "hello scrambled world");
  append_text(*t, "second");
  dbf_set_deleted(*t, true);
  dbf_close(t);
  dbf_set_scramble(engine_, false);
  std::vector<uint8_t> bytes = read_file(p);
  // Scrambled records carry '+' for a live record and '-' for a deleted one instead of ' ' and
  // '*'.
  EXPECT_EQ(bytes[129], '+');
  EXPECT_EQ(bytes[129 + 37], '-');
  EXPECT_NE(std::string(reinterpret_cast<char*>(&bytes[130]), 5), "hello");
  t = dbf_open(engine_, p.c_str(), 0);
  // Scrambling is switched off again, yet the records read back as plain text.
  EXPECT_EQ(record_text(*t).substr(0, 21), "hello scrambled world");
  EXPECT_FALSE(dbf_deleted(*t));
  dbf_goto(*t, 2, 0);
  EXPECT_EQ(record_text(*t).substr(0, 6), "second");
  EXPECT_TRUE(dbf_deleted(*t));
  dbf_close(t);
}

TEST_F(Table, PageSizeHint) {
  std::string p = make_three();
  engine::Table t = dbf_open(engine_, p.c_str(), 4096);
  EXPECT_EQ(cache_page_size(t->record_cache.get()), 4096);
  append_text(*t, "hint");
  dbf_close(t);
  // Any hint below the record length of 37 is raised to the record length, so a page always holds
  // at least one whole record.
  t = dbf_open(engine_, p.c_str(), 10);  // smaller than a record: the record length is kept
  EXPECT_EQ(cache_page_size(t->record_cache.get()), 37);
  EXPECT_EQ(record_text(*t).substr(0, 4), "hint");
  dbf_close(t);
}

TEST_F(Table, CloseReleasesEveryBlock) {
  // mem_live_blocks counts the engine's blocks still allocated; after the close it must be back to
  // the count taken before the table existed.
  size_t live = mem_live_blocks(engine_);
  std::string p = make_three();
  engine::Table t = dbf_open(engine_, p.c_str(), 0);
  append_text(*t, "x");
  dbf_close(t);
  engine::Table empty;
  // Closing a Table that was never opened is allowed and must release nothing.
  dbf_close(empty);
  EXPECT_EQ(mem_live_blocks(engine_), live);
}

// Damaged files: each is a valid two-record table changed in one place.
TEST_F(Table, DamagedFilesRaiseErrors) {
  std::string good = make_three("good.dbf");
  engine::Table t = dbf_open(engine_, good.c_str(), 0);
  append_text(*t, "one");
  append_text(*t, "two");
  dbf_close(t);
  // The base is the 129-byte header plus two 37-byte records, 203 bytes; each case damages a copy
  // of it.
  const std::vector<uint8_t> base = read_file(good);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    int open_code;
    int read_code;  // reading record 2 after a successful open
  } cases[] = {
      {"intact", [](auto&) {}, 0, 0},
      {"empty file", [](auto& b) { b.clear(); }, kErrShortRead, 0},
      {"cut inside the prefix", [](auto& b) { b.resize(20); }, kErrShortRead, 0},
      {"cut inside the descriptors", [](auto& b) { b.resize(100); }, kErrShortRead, 0},
      {"cut inside record 2", [](auto& b) { b.resize(129 + 37 + 10); }, 0, kErrShortRead},
      {"version 0x02", [](auto& b) { b[0] = 0x02; }, kErrNotTable, 0},
      {"version 0x8B accepted", [](auto& b) { b[0] = 0x8B; }, ENOENT, 0},  // then wants a memo
      {"version 0x0B accepted", [](auto& b) { b[0] = 0x0B; }, 0, 0},
      {"no 0x0D", [](auto& b) { b[128] = ' '; }, kErrNoTerminator, 0},
      {"header length 0", [](auto& b) { put_le16(&b[8], 0); }, kErrBadHeader, 0},
      {"header length 32", [](auto& b) { put_le16(&b[8], 32); }, kErrBadHeader, 0},
      {"header length 128", [](auto& b) { put_le16(&b[8], 128); }, kErrNoTerminator, 0},
      {"header length 0xFFFF", [](auto& b) { put_le16(&b[8], 0xFFFF); }, kErrShortRead, 0},
      {"record length 0", [](auto& b) { put_le16(&b[10], 0); }, kErrBadHeader, 0},
      {"record length below the fields", [](auto& b) { put_le16(&b[10], 36); }, kErrBadHeader, 0},
      {"record count beyond the file", [](auto& b) { put_le32(&b[4], 0xFFFFFFFF); }, 0, 0},
      {"no fields in a file shorter than 64 bytes",
       [](auto& b) {
         // The 40-byte file claims a 33-byte header with its terminator at byte 32, that is, no
         // descriptors at all; opening still raises kErrShortRead.
         b.resize(40);
         put_le16(&b[8], 33);
         b[32] = 0x0D;
       },
       kErrShortRead, 0},
      {"absurd field width", [](auto& b) { b[32 + 16] = 250; }, kErrBadHeader, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = base;
    c.damage(bytes);
    std::string p = path("damaged.dbf");
    write_file(p, bytes);
    engine::Table d;
    EXPECT_EQ(catch_error([&] { d = dbf_open(engine_, p.c_str(), 0); }).code, c.open_code);
    // When the open raised, d stays empty and there is nothing to read or close.
    if (!d) continue;
    auto read = catch_error([&] {
      dbf_goto(*d, 2, 0);
      record_text(*d);
    });
    EXPECT_EQ(read.code, c.read_code);
    if (std::string(c.name) == "record count beyond the file") {
      auto far = catch_error([&] {
        dbf_goto(*d, 1000, 0);
        record_text(*d);
      });
      EXPECT_EQ(far.code, kErrShortRead);
      // The impossible record count is accepted at open and for reads, but appending to it raises
      // kErrBadHeader.
      EXPECT_EQ(catch_error([&] { dbf_append(*d); }).code, kErrBadHeader);
    }
    // Closing raises nothing even for a damaged table that opened.
    EXPECT_EQ(catch_error([&] { dbf_close(d); }).code, 0);
  }
}

}  // namespace
}  // namespace kly::engine
