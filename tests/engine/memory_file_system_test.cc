// The file system held in memory: what a power cut keeps (the synced bytes of each file, the
// synced names of each folder, a chosen part of the unsynced writes), the call a cut is armed
// for, names found without regard to case, a file's hold, its small disk; and a table stored
// through it reads back after a cut as it was at its last sync.
#include "engine/memory_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "engine/dbf_sync.h"
#include "engine/dbf_table.h"
#include "engine/engine.h"
#include "table_fixture.h"

namespace kly::engine {
namespace {

class MemoryFiles : public ::testing::Test {
 public:
  // Writes text at offset through a new descriptor of name (made when missing), closed after.
  void write(const std::string& name, uint64_t offset, const std::string& text, bool sync) {
    const int fd = fs_.exists(name) ? fs_.open(name) : fs_.create(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fs_.write_at(fd, offset, text.data(), text.size()), static_cast<long>(text.size()));
    if (sync) {
      ASSERT_EQ(fs_.sync(fd), 0);
    }
    ASSERT_EQ(fs_.close(fd), 0);
  }

 protected:
  std::string bytes(const std::string& name) {
    std::string out;
    return fs_.get(name, out) ? out : "(none)";
  }

  MemoryFileSystem fs_;
};

TEST_F(MemoryFiles, APowerCutKeepsWhatWasSynced) {
  struct Case {
    const char* name;
    std::function<void(MemoryFiles&, MemoryFileSystem&)> before_cut;
    const char* file;
    const char* kept;  // the file's bytes after the cut, "(none)" when it is gone
  } cases[] = {
      {"a synced write stays", [](MemoryFiles& t, MemoryFileSystem&) {
         t.write("/d/a", 0, "synced", true);
       }, "/d/a", "synced"},
      {"an unsynced write over synced bytes is undone", [](MemoryFiles& t, MemoryFileSystem&) {
         t.write("/d/a", 3, "XYZW", false);
       }, "/d/a", "old"},
      {"a write synced after another is kept with it", [](MemoryFiles& t, MemoryFileSystem&) {
         t.write("/d/a", 3, "+", false);
         t.write("/d/a", 4, "!", true);
       }, "/d/a", "old+!"},
      {"an unsynced cut is undone", [](MemoryFiles&, MemoryFileSystem& fs) {
         const int fd = fs.open("/d/a");
         fs.truncate(fd, 1);
         fs.close(fd);
       }, "/d/a", "old"},
      {"a new file whose folder was not synced is gone", [](MemoryFiles& t, MemoryFileSystem&) {
         t.write("/d/new", 0, "data", true);
       }, "/d/new", "(none)"},
      {"a new file whose folder was synced stays", [](MemoryFiles& t, MemoryFileSystem& fs) {
         t.write("/d/new", 0, "data", true);
         fs.sync_folder("/d");
       }, "/d/new", "data"},
      {"a synced folder keeps only its own names", [](MemoryFiles& t, MemoryFileSystem& fs) {
         t.write("/e/new", 0, "data", true);
         fs.sync_folder("/d");
       }, "/e/new", "(none)"},
      {"a removal not synced is undone", [](MemoryFiles&, MemoryFileSystem& fs) {
         fs.remove("/d/a");
       }, "/d/a", "old"},
      {"a rename not synced is undone", [](MemoryFiles& t, MemoryFileSystem& fs) {
         t.write("/d/b", 0, "other", true);
         fs.sync_folder("/d");
         fs.rename("/d/b", "/d/a");
       }, "/d/a", "old"},
      {"a rename synced stays", [](MemoryFiles& t, MemoryFileSystem& fs) {
         t.write("/d/b", 0, "other", true);
         fs.rename("/d/b", "/d/a");
         fs.sync_folder("/d");
       }, "/d/a", "other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs_.clear();
    fs_.put("/d/a", "old");
    c.before_cut(*this, fs_);
    fs_.lose_power();
    EXPECT_FALSE(fs_.powered());
    char byte;
    EXPECT_EQ(fs_.open_read("/d/a"), -1);
    EXPECT_EQ(errno, EIO);
    fs_.restore_power();
    EXPECT_EQ(bytes(c.file), c.kept);
    const int fd = fs_.open_read("/d/a");
    EXPECT_GE(fd, 0);
    EXPECT_LE(fs_.read_at(fd, 0, &byte, 1), 1);
    fs_.close(fd);
  }
}

TEST_F(MemoryFiles, ACutArmedForTheNthChangingCallFailsItAndEveryCallAfter) {
  struct Case {
    const char* name;
    long nth;
    const char* kept;
    long failed_at;  // the step (1: the write, 2: the sync, 3: the second write) that failed
  } cases[] = {
      {"at the write", 1, "old", 1},
      {"at the sync", 2, "old", 2},
      {"after the sync", 3, "new", 3},
      {"past the last call: no cut", 9, "new!", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs_.clear();
    fs_.put("a", "old");
    const int fd = fs_.open("a");
    ASSERT_GE(fd, 0);
    fs_.cut_power_at(c.nth);
    long failed_at = 0;
    if (fs_.write_at(fd, 0, "new", 3) != 3 && failed_at == 0) failed_at = 1;
    if (fs_.sync(fd) != 0 && failed_at == 0) failed_at = 2;
    if (fs_.write_at(fd, 3, "!", 1) != 1 && failed_at == 0) failed_at = 3;
    EXPECT_EQ(failed_at, c.failed_at);
    EXPECT_EQ(fs_.powered(), c.failed_at == 0);
    fs_.close(fd);
    fs_.restore_power();
    EXPECT_EQ(bytes("a"), c.kept);
  }
}

TEST_F(MemoryFiles, AChooserKeepsAnySectorOfTheUnsyncedWrites) {
  const std::string sector_a(512, 'a'), sector_b(512, 'b');
  struct Case {
    const char* name;
    size_t pick;  // the state every sector and the size are left in (past the last: the last)
    std::string kept;
  } cases[] = {
      {"as at the sync", 0, std::string(512, 's')},
      {"as the first write left it", 1, sector_a + std::string(512, 's')},
      {"as the last write left it", 2, sector_a + sector_b + sector_b},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs_.clear();
    fs_.put("f", std::string(512, 's'));
    fs_.keep_unsynced_by([&](size_t n) { return std::min(c.pick, n - 1); });
    write("f", 0, sector_a + std::string(512, 's'), false);
    write("f", 512, sector_b + sector_b, false);
    fs_.lose_power();
    fs_.restore_power();
    fs_.keep_unsynced_by(nullptr);
    EXPECT_EQ(bytes("f"), c.kept);
  }
}

// Shared holds: readers share one, a writer's hold waits until the last reader has closed, and
// no reader shares a file a writer holds.
TEST_F(MemoryFiles, SharedHolds) {
  fs_.put("/d/T.DBF", "x");
  const int reader = fs_.open_read("/d/T.DBF"), other = fs_.open_read("/d/T.DBF");
  const int writer = fs_.open("/d/T.DBF");
  EXPECT_EQ(fs_.share_file(reader), 0);
  EXPECT_EQ(fs_.share_file(other), 0);
  EXPECT_EQ(fs_.hold_file(writer), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  fs_.close(reader);
  EXPECT_EQ(fs_.hold_file(writer), -1);
  fs_.close(other);
  EXPECT_EQ(fs_.hold_file(writer), 0);
  const int late = fs_.open_read("/d/T.DBF");
  EXPECT_EQ(fs_.share_file(late), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  fs_.close(writer);
  EXPECT_EQ(fs_.share_file(late), 0);
}

TEST_F(MemoryFiles, NamesHoldsAndTheDisk) {
  MemoryFileSystem small(true, 1024);
  fs_.put("/d/Notes.DBF", "x");
  EXPECT_EQ(fs_.resolve("/d/NOTES.dbf"), "/d/Notes.DBF");
  EXPECT_EQ(fs_.resolve("./d//other"), "d/other");
  EXPECT_GE(fs_.open_read("/D/notes.dbf"), 0);
  const int first = fs_.open("/d/Notes.DBF"), second = fs_.open("/d/Notes.DBF");
  EXPECT_EQ(fs_.hold_file(first), 0);
  EXPECT_EQ(fs_.hold_file(second), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  fs_.close(first);
  EXPECT_EQ(fs_.hold_file(second), 0);
  FileStatus before, after;
  ASSERT_EQ(fs_.status(second, before), 0);
  ASSERT_EQ(fs_.write_at(second, 0, "y", 1), 1);
  ASSERT_EQ(fs_.status("/d/Notes.DBF", after), 0);
  EXPECT_GT(after.modified_ns, before.modified_ns);
  EXPECT_EQ(after.number, before.number);
  EXPECT_EQ(fs_.open("/d/missing"), -1);
  EXPECT_EQ(errno, ENOENT);
  const int fd = small.create("big");
  EXPECT_EQ(small.write_at(fd, 1000, "0123456789abcdef0123456789", 26), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(small.write_at(fd, 1000, "0123456789", 10), 10);
}

// A table stored through the file system in memory reads back after a cut as at its last sync.
TEST_F(MemoryFiles, ATableReadsBackAfterACutAsAtItsLastSync) {
  Engine engine(fs_);
  FieldDescriptor f[] = {testing::field("NAME", 'C', 8)};
  ASSERT_EQ(testing::catch_error(engine, [&] {
              dbf_create(engine, "/nb/t.dbf", 1, f);
              sync_folder_of(engine, "/nb/t.dbf");  // its name too survives the cut
              Table t = dbf_open(engine, "/nb/t.dbf", 0);
              testing::append_text(*t, "kept");
              dbf_sync(*t);
              testing::append_text(*t, "lost");  // held by the table, not yet written
              fs_.lose_power();
              dbf_close(t);
            }).code,
            EIO);
  fs_.restore_power();
  EXPECT_EQ(testing::first_field_texts(engine, "/nb/t.dbf"), std::vector<std::string>{"kept    "});
}

}  // namespace
}  // namespace kly::engine
