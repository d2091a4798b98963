// The private copy export, lookup and book read a notebook through: bounded by what the
// notebook's files hold (a table claiming millions of records nobody wrote costs no gigabytes),
// and removed when the program is stopped by a signal.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "exchange/exporter.h"
#include "exchange/notebook_fixture.h"
#include "support/temp_cwd.h"

namespace kly::exchange {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kHugeCount = 100'000'000;

class PrivateCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    had_tmpdir_ = old != nullptr;
    if (had_tmpdir_) old_tmpdir_ = old;
    scratch_ = (fs::current_path() / "scratch").string();
    fs::create_directory(scratch_);
    setenv("TMPDIR", scratch_.c_str(), 1);
    testing::TestNotebook nb("NB");
    nb.import("1. e4 e5 2. Nf3 Nc6 *");
  }
  void TearDown() override {
    if (had_tmpdir_) {
      setenv("TMPDIR", old_tmpdir_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

  // The folders and files under the scratch folder.
  std::vector<fs::path> scratch_entries() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(scratch_)) out.push_back(e.path());
    return out;
  }

  test::TempCwd cwd_;
  engine::Engine table_engine_;
  std::string scratch_;
  bool had_tmpdir_ = false;
  std::string old_tmpdir_;
};

struct TableHeader {
  uint16_t header_length;
  uint16_t record_length;
};

// Sets the table's record count and, when size is not 0, its file size (a larger size makes a
// sparse file). False when the file system cannot hold a file that large.
bool claim_records(const std::string& table, uint32_t count, uint64_t size, TableHeader& h) {
  const int fd = ::open(table.c_str(), O_RDWR);
  if (fd < 0) return false;
  uint8_t bytes[12];
  bool ok = ::pread(fd, bytes, sizeof bytes, 0) == static_cast<ssize_t>(sizeof bytes);
  h.header_length = static_cast<uint16_t>(bytes[8] | bytes[9] << 8);
  h.record_length = static_cast<uint16_t>(bytes[10] | bytes[11] << 8);
  const uint8_t le[4] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                         static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 24)};
  ok = ok && ::pwrite(fd, le, sizeof le, 4) == static_cast<ssize_t>(sizeof le);
  if (ok && size != 0) ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  ::close(fd);
  return ok;
}

// A table whose header claims records the file does not hold, or holds only as zeros never
// written, is copied as far as it was written: the copy is opened, its count mended at once,
// and the notebook's moves are read from it.
TEST_F(PrivateCopy, ACopyHoldsOnlyWhatWasWritten) {
  struct Case {
    const char* name;
    const char* table;
    uint64_t zeros;   // zero bytes appended (0: none)
    bool whole_copy;  // the copy holds the whole file
  } cases[] = {
      {"moves table: a count far past the file's end", "NB.DBF", 0, true},
      {"moves table: a sparse file of the count's size", "NB.DBF", UINT64_MAX, false},
      {"notes table: a sparse file of the count's size", "NB.TXT", UINT64_MAX, false},
      {"moves table: zeros short of a megabyte are copied", "NB.DBF", 1000 * 98, true},
  };
  const fs::path base = fs::current_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = base / ("case" + std::to_string(&c - cases));
    fs::create_directory(folder);
    for (const char* f : {"NB.DBF", "NB.NDX", "NB.TXT", "NB.NTX"})
      fs::copy_file(base / f, folder / f);
    const std::string table = (folder / c.table).string();
    const uint64_t written = fs::file_size(table);
    TableHeader h{};
    ASSERT_TRUE(claim_records(table, kHugeCount, 0, h));
    uint64_t size = written;
    if (c.zeros == UINT64_MAX) {
      size = h.header_length + uint64_t{kHugeCount} * h.record_length;
    } else {
      size += c.zeros;
    }
    if (!claim_records(table, kHugeCount, size == written ? 0 : size, h))
      GTEST_SKIP() << "this file system cannot hold a sparse file of " << size << " bytes";
    ASSERT_EQ(fs::file_size(table), size);

    DbSession copy(table_engine_);
    std::string error;
    ASSERT_TRUE(copy.open_copy((folder / "NB").string(), error)) << error;
    // The copy is the one folder in the scratch folder; its table is no larger than what was
    // written, or the whole file when its zeros are too few to be unwritten records.
    std::vector<fs::path> folders;
    for (const auto& e : fs::directory_iterator(scratch_)) folders.push_back(e.path());
    ASSERT_EQ(folders.size(), 1u);
    const uint64_t copied = fs::file_size(folders[0] / c.table);
    if (c.whole_copy) {
      // The copy's open mends its count and may move bytes aside (zero records at the end are
      // records never written, kept in NAME.part): the copy and what it set aside hold them.
      const fs::path part = folders[0] / (std::string(c.table) + ".part");
      const uint64_t aside = fs::exists(part) ? fs::file_size(part) : 0;
      EXPECT_GE(copied + aside, std::min(size, written + c.zeros / 2));
      EXPECT_GE(copied, written) << "the records stay";
    } else {
      EXPECT_LE(copied, written);
    }
    ExportStats stats;
    ExportOptions options;
    const std::string text = export_tree(copy.db(), options, "T", stats);
    EXPECT_NE(text.find("1. e4 e5 2. Nf3 Nc6"), std::string::npos) << text;
    ASSERT_TRUE(copy.close(error)) << error;
    EXPECT_TRUE(scratch_entries().empty());
    // The notebook is left as it was.
    EXPECT_EQ(fs::file_size(table), size);
    fs::remove_all(folder);
  }
}

// A program stopped by SIGINT, SIGTERM or SIGHUP while it reads a notebook's private copy
// removes the copy, and its exit status is the signal's.
TEST_F(PrivateCopy, ACopyIsRemovedWhenTheProgramIsStopped) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      engine::Engine table_engine;
      DbSession copy(table_engine);
      std::string error;
      if (!copy.open_copy("NB", error)) ::_exit(3);
      // The copy's files and those its open made (journals, marks) are all there now.
      const char byte = 'r';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(4);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    const bool got = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (got) {
      EXPECT_GE(scratch_entries().size(), 5u);  // the folder and the notebook's four files
      ::kill(child, sig);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(got) << "the child could not open the copy (status " << status << ")";
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(scratch_entries().empty());
  }
}

}  // namespace
}  // namespace kly::exchange
