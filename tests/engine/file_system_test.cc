// The file-system seam: every table write, sync and open goes through the file system in place,
// so a failing one makes the engine raise the call's error; a power loss undoes exactly the writes
// after the last completed sync.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "engine/dbf_sync.h"
#include "engine/dbf_table.h"
#include "engine/field_value.h"
#include "support/faulty_file_system.h"
#include "table_fixture.h"

namespace kly::engine {
namespace {

using kly::test::Fault;
using kly::test::FaultyFileSystem;
using kly::test::FileCall;
using testing::catch_error;

class FileSystemSeam : public testing::ScratchDir {
 protected:
  // A new empty table t.dbf of one 8-character field.
  void make_table() {
    FieldDescriptor f[] = {testing::field("NAME", 'C', 8)};
    ASSERT_EQ(catch_error([&] { dbf_create(test_engine(), path("t.dbf").c_str(), 1, f); }).code, 0);
  }
  // Appends a record of that text and syncs the table.
  void append(DbfTable& t, const char* text) {
    dbf_append(t);
    std::memcpy(dbf_write_record(t), text, 8);
    dbf_sync(t);
  }
  std::vector<std::string> names() { return testing::first_field_texts(path("t.dbf")); }
};

TEST_F(FileSystemSeam, AFailedCallRaisesItsErrorAndTheSyncedRecordsStay) {
  struct Case {
    const char* name;
    FileCall kind;
    Fault fault;
    uint16_t code;
  } cases[] = {
      {"write on a full disk", FileCall::kWrite, Fault::kNoSpace, ENOSPC},
      {"write I/O error", FileCall::kWrite, Fault::kIoError, EIO},
      {"short write, then a full disk", FileCall::kWrite, Fault::kShortWrite, ENOSPC},
      {"failed fdatasync", FileCall::kSync, Fault::kIoError, EIO},
      {"power lost at the sync", FileCall::kSync, Fault::kPowerLoss, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_table();
    FaultyFileSystem fs;
    {
      kly::test::FilesInPlace in_place(test_engine(), fs);
      Table t;
      ASSERT_EQ(catch_error([&] {
                  t = dbf_open(test_engine(), path("t.dbf").c_str(), 0);
                  append(*t, "first   ");
                }).code,
                0);
      fs.fail(c.kind, 1, c.fault);
      EXPECT_EQ(catch_error([&] { append(*t, "second  "); }).code, c.code);
      EXPECT_TRUE(fs.fault_hit());
      fs.heal();
      catch_error([&] { dbf_close(t); });
    }
    std::vector<std::string> got = names();
    ASSERT_GE(got.size(), 1u);
    EXPECT_EQ(got[0], "first   ");
    if (c.fault == Fault::kPowerLoss) {
      EXPECT_EQ(got.size(), 1u) << "the record never synced is gone with the power";
    }
  }
}

TEST_F(FileSystemSeam, CallsAreCountedByKind) {
  make_table();
  FaultyFileSystem fs;
  kly::test::FilesInPlace in_place(test_engine(), fs);
  ASSERT_EQ(catch_error([&] {
              Table t = dbf_open(test_engine(), path("t.dbf").c_str(), 0);
              append(*t, "one     ");
              dbf_close(t);
            }).code,
            0);
  EXPECT_EQ(fs.calls(FileCall::kOpen), 1);
  EXPECT_EQ(fs.calls(FileCall::kClose), 1);
  EXPECT_GE(fs.calls(FileCall::kWrite), 2);  // the record and the header
  EXPECT_GE(fs.calls(FileCall::kSync), 1);
  EXPECT_GE(fs.calls(FileCall::kRead), 1);
  fs.fail(FileCall::kOpen, 1, Fault::kIoError);
  testing::Caught c = catch_error([&] { dbf_open(test_engine(), path("t.dbf").c_str(), 0); });
  EXPECT_EQ(c.code, EIO);
  EXPECT_NE(c.message.find("t.dbf"), std::string::npos) << c.message;
}

}  // namespace
}  // namespace kly::engine
