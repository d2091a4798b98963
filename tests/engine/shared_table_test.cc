// The shared open modes, exercised by separate processes (fork): POSIX record locks only
// coordinate processes, never one process with itself.
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "engine/dbf_table.h"
#include "engine/error_codes.h"
#include "engine/locks.h"
#include "table_fixture.h"

namespace kly::engine {
namespace {

using testing::catch_error;
using testing::field;

// Each test starts from a fresh table with fields WHO (12) and COUNT (8), whose record bytes after
// the flag are exactly 20 characters.
class SharedTable : public testing::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    FieldDescriptor f[] = {field("WHO", 'C', 12), field("COUNT", 'C', 8)};
    table_ = path("shared.dbf");
    dbf_create(engine_, table_.c_str(), 2, f);
    Table t = dbf_open(engine_, table_.c_str(), 0);
    dbf_append(*t);
    // Record 1 is the shared counter: WHO is "counter" padded to 12 and COUNT is eight zero digits
    // that the writers increment.
    std::memcpy(dbf_write_record(*t), "counter     00000000", 20);
    dbf_close(t);
  }
  // Runs body in a child process; returns its exit status (engine errors exit with 1).
  template <class Fn>
  pid_t spawn(Fn body) {
    // Flushing before fork keeps buffered output from being printed once by each process.
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
      int status = 0;
      auto c = catch_error([&] { status = body(); });
      if (c.code != 0) {
        std::printf("child error %d %s\n", c.code, c.message.c_str());
        // An engine error becomes status 100, distinct from any code a body returns.
        status = 100;
      }
      fflush(stdout);
      // _exit ends the child here, so it never returns into the test body, and it skips stdio
      // flushing, hence the fflush above.
      _exit(status);
    }
    return pid;
  }
  static int wait_status(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal reports 200, a value no body returns.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
  }

  std::string table_;
};

// Each writer appends records naming itself and adds 1 to the counter in record 1 each time.
int writer(Engine& engine, const std::string& table, char who, int rounds) {
  dbf_set_open_mode(engine, kShared);
  Table t = dbf_open(engine, table.c_str(), 0);
  // Returns 2 if the engine did not open the table in the shared mode set just above.
  if (t->open_mode != kShared) return 2;
  for (int i = 0; i < rounds; ++i) {
    uint32_t n = dbf_append(*t);
    // The new record must be locked before it is written; failing to get that lock returns 3.
    if (lock_record(*t, n) != 1) return 3;
    char text[21];
    // %c plus %-11d fills WHO and %08d fills COUNT, 20 characters in all; e.g. who 'B', i 7 gives
    // "B7" plus ten blanks, then "00000000", unique per writer and round.
    std::snprintf(text, sizeof text, "%c%-11d%08d", who, i, 0);
    std::memcpy(dbf_write_record(*t), text, 20);
    unlock_record(*t, n);

    dbf_goto(*t, 1, 0);
    // Spins until the other writer releases the counter, so the read below sees its latest count
    // and no increment is lost.
    while (lock_record(*t, 1) != 1) {
    }
    const uint8_t* r = dbf_read_record(*t);
    int count = std::atoi(std::string(reinterpret_cast<const char*>(r) + 12, 8).c_str());
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08d", count + 1);
    std::memcpy(dbf_write_record(*t) + 12, digits, 8);
    unlock_record(*t, 1);
  }
  dbf_close(t);
  return 0;
}

TEST_F(SharedTable, TwoProcessesAppendAndChangeWithoutLoss) {
  const int rounds = 500;
  pid_t a = spawn([&] { return writer(engine_, table_, 'A', rounds); });
  pid_t b = spawn([&] { return writer(engine_, table_, 'B', rounds); });
  EXPECT_EQ(wait_status(a), 0);
  EXPECT_EQ(wait_status(b), 0);

  Table t = dbf_open(engine_, table_.c_str(), 0);
  // 1 counter + 2 × 500 appends = 1001 records, and the file size must match exactly, so no append
  // overlapped another.
  ASSERT_EQ(dbf_record_count(*t), 1u + 2 * rounds);
  EXPECT_EQ(testing::read_file(table_).size(), t->header_length + (1u + 2 * rounds) * t->record_length);
  std::set<std::string> seen;
  for (uint32_t n = 2; n <= dbf_record_count(*t); ++n) {
    dbf_goto(*t, static_cast<int32_t>(n), 0);
    std::string r(reinterpret_cast<const char*>(dbf_read_record(*t)), 20);
    EXPECT_TRUE(r[0] == 'A' || r[0] == 'B') << "record " << n << " torn or blank: " << r;
    EXPECT_EQ(r.substr(12), "00000000") << n;
    // Each WHO text may appear once; with 1000 distinct texts every append survived.
    EXPECT_TRUE(seen.insert(r.substr(0, 12)).second) << "record written twice: " << r;
  }
  EXPECT_EQ(seen.size(), 2u * rounds);
  dbf_goto(*t, 1, 0);
  std::string counter(reinterpret_cast<const char*>(dbf_read_record(*t)), 20);
  // 100000000 + 1000 with its leading 1 dropped gives "00001000", the eight-digit count.
  EXPECT_EQ(counter, "counter     " + std::to_string(100000000 + 2 * rounds).substr(1));
  dbf_close(t);
}

TEST_F(SharedTable, LockHeldByAnotherProgramFailsAfterRetries) {
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t holder = spawn([&] {
    dbf_set_open_mode(engine_, kShared);
    Table t = dbf_open(engine_, table_.c_str(), 0);
    // The child sends lock_record's result as a digit and keeps the lock until a byte arrives on
    // done.
    int ok = lock_record(*t, 1);
    char c = static_cast<char>('0' + ok);
    if (write(ready[1], &c, 1) != 1) return 4;
    if (read(done[0], &c, 1) != 1) return 5;  // holds the lock until told
    dbf_close(t);
    return 0;
  });
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, '1');

  dbf_set_open_mode(engine_, kShared);
  // With 2 retries, lock_record gives up and returns 0 instead of waiting for the holder.
  lock_set_retries(engine_, 2);
  Table t = dbf_open(engine_, table_.c_str(), 0);
  EXPECT_EQ(lock_record(*t, 1), 0) << "the record is held by the other program";
  EXPECT_EQ(catch_error([&] { dbf_write_record(*t); }).code, kErrNotLocked);
  uint64_t offset = t->header_length;
  EXPECT_EQ(
      catch_error([&] { lock_range(engine_, t->fd, offset, t->record_length, false); }).code,
      kErrLockViolation);
  // A handle of -1 raises kErrLockHandle rather than a lock violation.
  EXPECT_EQ(catch_error([&] { lock_range(engine_, -1, 0, 1, false); }).code, kErrLockHandle);
  std::string r(reinterpret_cast<const char*>(dbf_read_record(*t)), 7);
  EXPECT_EQ(r, "counter") << "reading needs no lock in mode 2";

  ASSERT_EQ(write(done[1], "x", 1), 1);
  EXPECT_EQ(wait_status(holder), 0);
  // The child's close released the record, so the same handle now gets the lock.
  EXPECT_EQ(lock_record(*t, 1), 1) << "free once the other program closed the table";
  dbf_close(t);
}

TEST_F(SharedTable, AutomaticLocksAreTakenOnReadAndReleasedOnMove) {
  dbf_set_open_mode(engine_, kSharedAutoLock);
  Table t = dbf_open(engine_, table_.c_str(), 0);
  ASSERT_EQ(t->open_mode, kSharedAutoLock);
  // In the auto-lock mode, reading a record locks it.
  dbf_read_record(*t);
  EXPECT_TRUE(record_is_locked(*t, 1));
  std::memcpy(dbf_write_record(*t), "changed", 7);
  dbf_append(*t);
  EXPECT_FALSE(record_is_locked(*t, 1)) << "released at the next flush";
  dbf_goto(*t, 1, 0);
  EXPECT_FALSE(dbf_deleted(*t));
  EXPECT_TRUE(record_is_locked(*t, 1)) << "asking for the deletion flag reads the record";
  dbf_close(t);
  dbf_set_open_mode(engine_, kSingleUser);
  t = dbf_open(engine_, table_.c_str(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dbf_read_record(*t)), 7), "changed");
  EXPECT_EQ(dbf_record_count(*t), 2u);
  dbf_close(t);
}

TEST(OpenMode, OnlyOneToFourAccepted) {
  Engine engine;
  for (int mode : {0, 5, -1})
    EXPECT_EQ(catch_error(engine, [&] { dbf_set_open_mode(engine, mode); }).code, kErrOpenMode);
  for (int mode : {4, 3, 2, 1})
    EXPECT_EQ(catch_error(engine, [&] { dbf_set_open_mode(engine, mode); }).code, 0);
  // The last mode set, 1, is the default afterwards.
  EXPECT_EQ(dbf_default_open_mode(engine), 1);
  // A count of 0 is ignored and the default of 5 stays.
  lock_set_retries(engine, 0);
  EXPECT_EQ(lock_retries(engine), 5) << "only positive retry counts are taken";
}

}  // namespace
}  // namespace kly::engine
