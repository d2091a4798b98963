// The child-process seam: a real child talked to in lines, its end seen, read timeouts, and what
// cannot be started. The path is run as it is, never through a shell.
#include "platform/host/child_process.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_cwd.h"

namespace kly::platform {
namespace {

TEST(ChildProcess, LinesGoBackAndForth) {
  PosixLauncher launcher;
  std::string error;
  std::unique_ptr<ChildProcess> cat = launcher.start("/bin/cat", error);
  ASSERT_NE(cat, nullptr) << error;
  std::string line;
  EXPECT_EQ(cat->read_line(line, 50), ReadStatus::kTimeout);
  ASSERT_TRUE(cat->write_line("uci"));
  ASSERT_TRUE(cat->write_line("position fen 8/8/8/8/8/8/8/8 w - - 0 1"));
  ASSERT_EQ(cat->read_line(line, 5000), ReadStatus::kLine);
  EXPECT_EQ(line, "uci");
  ASSERT_EQ(cat->read_line(line, 5000), ReadStatus::kLine);
  EXPECT_EQ(line, "position fen 8/8/8/8/8/8/8/8 w - - 0 1");
}

TEST(ChildProcess, AChildThatEnds) {
  PosixLauncher launcher;
  std::string error;
  std::unique_ptr<ChildProcess> child = launcher.start("/bin/true", error);
  ASSERT_NE(child, nullptr) << error;
  std::string line;
  EXPECT_EQ(child->read_line(line, 5000), ReadStatus::kClosed);
  // Writing to it fails instead of ending this program.
  bool wrote = true;
  for (int i = 0; i < 100 && wrote; ++i) wrote = child->write_line(std::string(4096, 'x'));
  EXPECT_FALSE(wrote);
}

TEST(ChildProcess, WhatCannotBeStarted) {
  test::TempCwd dir;
  dir.write("plain.txt", "not a program\n");
  struct Case {
    const char* name;
    std::string path;
    const char* error;  // the whole error after "path: " (the whole error when there is no path)
  };
  const Case cases[] = {
      {"no path", "", "no program given"},
      {"no such file", "/no/such/engine", "No such file or directory"},
      {"not executable", (dir.path() / "plain.txt").string(), "Permission denied"},
      // A folder passes the test for execute permission (it can be searched); exec refuses it.
      {"a folder", dir.path().string(), "Permission denied"},
      // A shell would run both commands and make the file; exec looks for a file of that name.
      {"shell text is a file name", "/bin/true; touch made-by-shell", "No such file or directory"},
  };
  PosixLauncher launcher;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(launcher.start(c.path, error), nullptr);
    EXPECT_EQ(error, c.path.empty() ? std::string(c.error) : c.path + ": " + c.error);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "made-by-shell"));
}

}  // namespace
}  // namespace kly::platform
