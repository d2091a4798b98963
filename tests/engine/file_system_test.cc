// The file-system seam: every table write, sync and open goes through the file system in place,
// so a failing one makes the engine raise the call's error; a power loss undoes exactly the writes
// after the last completed sync.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/dbf_sync.h"
#include "engine/dbf_table.h"
#include "engine/field_value.h"
#include "engine/file_io.h"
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
    ASSERT_EQ(catch_error([&] { dbf_create(engine_, path("t.dbf").c_str(), 1, f); }).code, 0);
  }
  // Appends a record of that text and syncs the table.
  void append(DbfTable& t, const char* text) {
    dbf_append(t);
    std::memcpy(dbf_write_record(t), text, 8);
    dbf_sync(t);
  }
  std::vector<std::string> names() { return testing::first_field_texts(engine_, path("t.dbf")); }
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
      kly::test::FilesInPlace in_place(engine_, fs);
      Table t;
      ASSERT_EQ(catch_error([&] {
                  t = dbf_open(engine_, path("t.dbf").c_str(), 0);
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
  kly::test::FilesInPlace in_place(engine_, fs);
  ASSERT_EQ(catch_error([&] {
              Table t = dbf_open(engine_, path("t.dbf").c_str(), 0);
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
  testing::Caught c = catch_error([&] { dbf_open(engine_, path("t.dbf").c_str(), 0); });
  EXPECT_EQ(c.code, EIO);
  EXPECT_NE(c.message.find("t.dbf"), std::string::npos) << c.message;
}

// The status, cut and second-name calls of the program's file system: a name is found without
// regard to case, a missing one answers ENOENT, a second name is the same file.
TEST_F(FileSystemSeam, StatusCutAndSecondNameAnswerAsTheSystemDoes) {
  FileSystem& fs = posix_file_system();
  write_new_file(fs, path("Mixed.DAT"), "0123456789", 10);
  FileStatus by_name, by_fd, second;
  ASSERT_EQ(fs.status(path("mixed.dat"), by_name), 0);
  EXPECT_TRUE(by_name.regular);
  EXPECT_EQ(by_name.size, 10u);
  EXPECT_TRUE(file_exists(fs, path("MIXED.dat")));
  errno = 0;
  EXPECT_EQ(fs.status(path("nothing"), second), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(file_exists(fs, path("nothing")));
  EXPECT_FALSE(file_exists(fs, dir_)) << "a folder is not a file";
  ASSERT_EQ(fs.link(path("Mixed.DAT"), path("second")), 0);
  ASSERT_EQ(fs.status(path("second"), second), 0);
  EXPECT_EQ(second.number, by_name.number);
  const int fd = fs.open(path("mixed.dat"));
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fs.truncate(fd, 4), 0);
  ASSERT_EQ(fs.status(fd, by_fd), 0);
  EXPECT_EQ(by_fd.size, 4u);
  EXPECT_EQ(by_fd.number, by_name.number);
  EXPECT_EQ(fs.close(fd), 0);
}

// A power loss undoes a cut made since the file's last sync as it undoes a write; a cut that was
// synced stays. A status query that fails is not taken for a missing file.
TEST_F(FileSystemSeam, APowerLossUndoesAnUnsyncedCut) {
  auto bytes = [&] {
    std::ifstream in(path("cut"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (bool synced : {false, true}) {
    SCOPED_TRACE(synced ? "synced cut" : "unsynced cut");
    FaultyFileSystem fs;
    write_new_file(posix_file_system(), path("cut"), "0123456789", 10);
    const int fd = fs.open(path("cut"));
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fs.sync(fd), 0);
    ASSERT_EQ(fs.truncate(fd, 3), 0);
    if (synced) {
      ASSERT_EQ(fs.sync(fd), 0);
    }
    fs.fail(FileCall::kStatus, 1, Fault::kPowerLoss);
    EXPECT_EQ(catch_error([&] { file_exists(fs, path("cut")); }).code, EIO);
    EXPECT_EQ(bytes(), synced ? "012" : "0123456789");
    fs.heal();
    fs.close(fd);
  }
}

// A power loss undoes the names made, renamed, given and removed since their folder's last sync:
// a new file goes, a rename goes back (the file it replaced returns with its bytes), a removed
// file returns, a second name goes; after a folder sync they all stay.
TEST_F(FileSystemSeam, APowerLossUndoesTheFolderChangesSinceItsLastSync) {
  auto bytes = [&](const char* name) {
    std::ifstream in(path(name), std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("(none)");
  };
  for (bool synced : {false, true}) {
    SCOPED_TRACE(synced ? "folder synced" : "folder not synced");
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    write_new_file(posix_file_system(), path("old"), "old", 3);
    write_new_file(posix_file_system(), path("gone"), "gone", 4);
    write_new_file(posix_file_system(), path("named"), "named", 5);
    FaultyFileSystem fs;
    write_new_file(fs, path("new.tmp"), "new", 3);
    const int fd = fs.open(path("new.tmp"));
    ASSERT_EQ(fs.sync(fd), 0) << "the bytes are on the disk, the name not yet";
    fs.close(fd);
    ASSERT_EQ(fs.rename(path("new.tmp"), path("old")), 0);
    ASSERT_EQ(fs.remove(path("gone")), 0);
    ASSERT_EQ(fs.link(path("named"), path("second")), 0);
    if (synced) {
      ASSERT_EQ(fs.sync_folder(dir_), 0);
    }
    fs.fail(FileCall::kStatus, 1, Fault::kPowerLoss);
    FileStatus ignored;
    EXPECT_EQ(fs.status(path("old"), ignored), -1);
    EXPECT_EQ(bytes("old"), synced ? "new" : "old");
    EXPECT_EQ(bytes("new.tmp"), "(none)");
    EXPECT_EQ(bytes("gone"), synced ? "(none)" : "gone");
    EXPECT_EQ(bytes("second"), synced ? "named" : "(none)");
    EXPECT_EQ(bytes("named"), "named");
  }
}

}  // namespace
}  // namespace kly::engine
