/*
 * Checks the file helpers: exact positioned reads and writes through the POSIX file system, which
 * raise the system's error number or a short-read error, the extension found in a name, and
 * full_path, which turns a name into a lower-case absolute path in place. Failures are seen as
 * error codes through catch_error.
 */
#include "engine/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include "engine/error_codes.h"
#include "table_fixture.h"

namespace kly::engine {
namespace {

using testing::catch_error;

class FileIo : public testing::ScratchDir {};

TEST_F(FileIo, ReadExactNearTheEndRaisesShortRead) {
  testing::write_file(path("f"), std::vector<uint8_t>(1000, 'a'));
  int fd = ::open(path("f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  uint8_t buffer[512];
  // 500 bytes from offset 500 end exactly at the file's 1000th byte, so the read succeeds.
  EXPECT_EQ(catch_error([&] { read_exact_at(posix_file_system(), fd, 500, buffer, 500); }).code, 0);
  // From offset 900 only 100 of the 512 bytes exist, so the read comes up short and raises
  // kErrShortRead.
  EXPECT_EQ(catch_error([&] { read_exact_at(posix_file_system(), fd, 900, buffer, 512); }).code,
            kErrShortRead);
  ::close(fd);
}

TEST_F(FileIo, FailuresRaiseTheSystemErrorNumber) {
  uint8_t buffer[4] = {};
  int fd = ::open(path("f").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // The descriptor is write-only, so the read fails and its errno, EBADF, is raised as the code.
  EXPECT_EQ(catch_error([&] { read_exact_at(posix_file_system(), fd, 0, buffer, 4); }).code, EBADF);
  ::close(fd);
  fd = ::open(path("f").c_str(), O_RDONLY);
  EXPECT_EQ(catch_error([&] { write_exact_at(posix_file_system(), fd, 0, buffer, 4); }).code,
            EBADF);
  ::close(fd);
}

TEST_F(FileIo, ShortWriteOnAFullDeviceRaisesNoSpace) {
  // Writes to /dev/full fail with ENOSPC, so the test needs that device.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  int fd = ::open("/dev/full", O_WRONLY);
  uint8_t buffer[16] = {};
  EXPECT_EQ(
      catch_error([&] { write_exact_at(posix_file_system(), fd, 0, buffer, sizeof buffer); }).code,
      ENOSPC);
  ::close(fd);
}

TEST(FileExtension, DotRules) {
  struct Case {
    const char* name;
    const char* extension;
  } cases[] = {
      {"NOTES.TXT", ".TXT"}, {"NOTES", ""},          {"..\\NOTES", ""},     {".profile", ""},
      {"a.b.DBF", ".DBF"},   {"dir.x/NOTES", ""},    {"../games.dbf", ".dbf"}, {"x..y", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* ext = file_extension(c.name);
    EXPECT_STREQ(ext, c.extension);
    // The result always points into the name, an empty one at its terminating NUL, so callers can
    // take the stem by pointer difference.
    EXPECT_TRUE(ext >= c.name && ext <= c.name + std::strlen(c.name));
  }
}

TEST(FullPath, AbsoluteAndLowerCase) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::string here = cwd;
  const size_t cut = here.find_last_of('/');
  // When the working folder sits right under the root, cut is 0 and the parent is "/".
  const std::string parent = cut == 0 ? std::string(1, '/') : here.substr(0, cut);
  auto lower = [](std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  struct Case {
    const char* name;
    std::string expected;
  } cases[] = {
      {"MOVES.DBF", lower(here + "/MOVES.DBF")},
      {"../X.DBF", lower((parent == "/" ? "" : parent) + "/X.DBF")},
      {"./Sub/A.NDX", lower(here + "/Sub/A.NDX")},
      {"/Data/GAMES.DBF", "/data/games.dbf"},
      {".hidden", lower(here + "/.hidden")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases whose expected path does not fit the 128-byte buffer are skipped.
    if (c.expected.size() > 127) continue;
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%s", c.name);
    full_path(buffer);
    EXPECT_EQ(std::string(buffer), c.expected);
  }
}

TEST(FullPath, OverlongResultIsRefused) {
  Engine engine;
  std::string name = "/" + std::string(130, 'A');
  auto c = catch_error(engine, [&] { full_path(name); });
  EXPECT_EQ(c.code, ENAMETOOLONG);
  // The error message carries the name cut to its first 79 characters.
  EXPECT_EQ(c.message, name.substr(0, 79));
}

}  // namespace
}  // namespace kly::engine
