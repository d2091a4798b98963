// DOS file services in a temporary folder: case-blind name matching folder by folder, the file
// operations on a matched name, the directory search and the clock.
#include "platform/pc/dos_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kly::platform {
namespace {

namespace fs = std::filesystem;

// Each test gets a new folder from mkdtemp, with the same files in it, and TearDown removes the
// folder with everything in it.
class DosFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/kly_dos_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    fs::create_directory(dir + "/Sub");
    touch("GAMES.DBF", "moves");
    touch("Sub/Notes.TXT", "notes");
    // These pairs of names differ only in case, for the cases in which an exact match wins or the
    // first name in byte order wins.
    touch("a.ndx", "lower");
    touch("A.NDX", "upper");
    touch("Mixed.Ndx", "mixed");
    touch("mixed.NDX", "mixed too");
  }
  void TearDown() override { fs::remove_all(dir); }

  void touch(const std::string& rel, const std::string& content) {
    // The temporary stream is closed at the end of the statement, so the content is on disk before
    // the next file is made.
    std::ofstream(dir + "/" + rel) << content;
  }
  std::string path(const std::string& rel) const { return dir + "/" + rel; }

  std::string dir;
};

TEST_F(DosFilesTest, NamesAreMatchedWithoutRegardToCaseFolderByFolder) {
  struct Case {
    const char* name;
    const char* typed;
    const char* want;
  };
  // "several matches" traces as follows: 'M' (0x4D) sorts before 'm' (0x6D), so Mixed.Ndx is
  // chosen over mixed.NDX. Once a folder fails to match, the rest of the path is kept exactly as
  // typed.
  const Case cases[] = {
      {"exact name", "GAMES.DBF", "GAMES.DBF"},
      {"lower case", "games.dbf", "GAMES.DBF"},
      {"mixed case", "Games.Dbf", "GAMES.DBF"},
      {"folder and file", "sub/notes.txt", "Sub/Notes.TXT"},
      {"backslashes", "SUB\\NOTES.TXT", "Sub/Notes.TXT"},
      {"missing file keeps its name", "missing.dbf", "missing.dbf"},
      {"new file in a matched folder", "SUB/New.Dbf", "Sub/New.Dbf"},
      {"missing folder keeps the rest", "nope/games.dbf", "nope/games.dbf"},
      {"an exact match wins", "a.ndx", "a.ndx"},
      {"an exact match wins (upper)", "A.NDX", "A.NDX"},
      {"several matches: first in byte order", "MIXED.ndx", "Mixed.Ndx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dos_resolve(path(c.typed)), path(c.want));
  }
  // An empty name resolves to an empty name.
  EXPECT_EQ(dos_resolve(""), "");
}

TEST_F(DosFilesTest, CreateWriteSeekReadOnAMatchedName) {
  const int fd = dos_create(path("games.dbf"));  // truncates GAMES.DBF, makes no second file
  ASSERT_GE(fd, 0);
  int copies = 0;
  // Names are compared in lower case here, so a second file games.dbf made beside GAMES.DBF would
  // be counted.
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    for (char& ch : n) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    copies += n == "games.dbf";
  }
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(dos_write(fd, "0123456789", 10), 10);
  EXPECT_EQ(dos_seek(fd, 4, SEEK_SET), 4);
  // The buffer is zeroed so that the three bytes read form a terminated string for EXPECT_STREQ.
  char buf[16] = {};
  EXPECT_EQ(dos_read(fd, buf, 3), 3);
  EXPECT_STREQ(buf, "456");
  // Seeking to the end returns 10, the length just written. A read from there returns 0 bytes, not
  // an error.
  EXPECT_EQ(dos_seek(fd, 0, SEEK_END), 10);
  EXPECT_EQ(dos_read(fd, buf, 5), 0);
  EXPECT_EQ(dos_close(fd), 0);
  // The five bytes "moves" were cut away, so the size is exactly the ten bytes written.
  EXPECT_EQ(fs::file_size(path("GAMES.DBF")), 10u);

  const int rd = dos_open(path("Games.dbf"), DosAccess::kRead);
  ASSERT_GE(rd, 0);
  EXPECT_EQ(dos_read(rd, buf, 16), 10);
  EXPECT_EQ(dos_write(rd, "x", 1), -1);  // opened for reading only
  dos_close(rd);
}

TEST_F(DosFilesTest, OpenFailuresSetErrnoAndMapToDosCodes) {
  // errno is cleared so the first check reads a value set by dos_open, not one left from SetUp.
  errno = 0;
  EXPECT_EQ(dos_open(path("none.dbf"), DosAccess::kReadWrite), -1);
  EXPECT_EQ(dos_error_code(errno), 2);
  // "sub" resolves to the Sub folder, so this open fails on a folder that exists. That is why its
  // code differs from the missing-file case.
  EXPECT_EQ(dos_open(path("sub"), DosAccess::kRead), -1);  // a folder is not a file
  EXPECT_EQ(dos_error_code(errno), 5);
  // dos_create makes no missing folders, so a missing folder gives the same code as a missing
  // file.
  EXPECT_EQ(dos_create(path("nope/new.dbf")), -1);
  EXPECT_EQ(dos_error_code(errno), 2);
  EXPECT_EQ(dos_read(-1, nullptr, 1), -1);
  EXPECT_EQ(dos_error_code(errno), 6);
}

TEST_F(DosFilesTest, FindFileSeesOnlyRegularFiles) {
  EXPECT_TRUE(dos_find_file(path("games.dbf")));
  EXPECT_TRUE(dos_find_file(path("SUB/NOTES.TXT")));
  // The name matches the Sub folder, but a folder is not reported as found.
  EXPECT_FALSE(dos_find_file(path("sub")));
  EXPECT_FALSE(dos_find_file(path("kly.cfg")));
}

TEST_F(DosFilesTest, LockAndUnlockARange) {
  const int fd = dos_open(path("GAMES.DBF"), DosAccess::kReadWrite);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(dos_lock(fd, 0, 4), 0);
  EXPECT_EQ(dos_lock(fd, 2, 4), 0);  // the same process may lock again
  // The range 0 to 6 covers both earlier locks, 0-4 and 2-6, in one call.
  EXPECT_EQ(dos_unlock(fd, 0, 6), 0);
  dos_close(fd);
  // The descriptor is no longer open after dos_close, so the lock fails.
  EXPECT_EQ(dos_lock(fd, 0, 4), -1);  // closed
}

TEST(DosClock, DateAndTimeAreInRange) {
  const DosDate d = dos_get_date();
  const DosTime t = dos_get_time();
  EXPECT_GE(d.year, 2020);
  EXPECT_TRUE(d.month >= 1 && d.month <= 12);
  EXPECT_TRUE(d.day >= 1 && d.day <= 31);
  EXPECT_TRUE(d.weekday >= 0 && d.weekday <= 6);
  EXPECT_TRUE(t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59);
  // Only ranges are checked, because the clock is live. A second of 60 allows for a leap second.
  EXPECT_TRUE(t.second >= 0 && t.second <= 60 && t.hundredths >= 0 && t.hundredths <= 99);
}

TEST(DosDirectory, CurrentDirectoryIsTheProcessOne) {
  EXPECT_EQ(dos_current_directory(), fs::current_path().string());
}

}  // namespace
}  // namespace kly::platform
