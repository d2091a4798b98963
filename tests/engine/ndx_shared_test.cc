// Two programs on one indexed table in the shared open modes: a second process adds records
// while the first keeps the index open with pages in its cache. The first must see the other's
// entries (the header write counter tells it to reload) and its own later changes must not undo
// them; at the end the index holds every record exactly once in key order. The one-byte write
// counter comes round after 256 writes of the other program and must not hide them; two programs
// adding at the same moment lose nothing. Also: the flushes of the automatic-lock mode release the
// record locks.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

#include "engine/error_codes.h"
#include "engine/locks.h"
#include "ndx_fixture.h"

namespace kly::engine::testing {
namespace {

class NdxSharedTest : public NdxTest {
 protected:
  void add(const std::string& key, bool explicit_lock) {
    dbf_append(*t_);
    if (explicit_lock && lock_record(*t_, 0) != 1) raise(kErrLockViolation);
    write_key(key);
    dbf_flush(*t_);
    if (explicit_lock) unlock_record(*t_, t_->current);
  }
  // A new table opened in the automatic-lock mode with these keys added and committed, the index's
  // pages in this program's cache (a seek for the first key).
  void open_shared(const std::vector<std::string>& keys) {
    make_table(8);
    close_table();
    dbf_set_open_mode(engine_, kSharedAutoLock);
    ASSERT_EQ(catch_error([&] {
                t_ = dbf_open(engine_, path("t.dbf").c_str(), 0);
                ndx_open(*t_, path("t.ndx").c_str(), 1);
                for (const std::string& k : keys) add(k, false);
                dbf_commit(*t_);
                if (!keys.empty()) {
                  EXPECT_EQ(dbf_seek(*t_, keys.front().c_str()), 1);
                }
              }).code, 0);
  }
  // Gives record n a new key under an explicit record lock (mode 2).
  void rekey(uint32_t n, const std::string& key) {
    dbf_goto(*t_, static_cast<int32_t>(n), 0);
    if (lock_record(*t_, 0) != 1) raise(kErrLockViolation);
    write_key(key);
    dbf_flush(*t_);
    unlock_record(*t_, n);
  }
  // Byte 20 of the index file: the header write counter as on disk.
  uint8_t counter_on_disk() {
    std::ifstream in(path("t.ndx"), std::ios::binary);
    in.seekg(20);
    return static_cast<uint8_t>(in.get());
  }
  // Runs work as another program: a child process with its own handle on the table in mode 2.
  // Returns the child's id; it exits 0 when the work succeeded.
  template <typename Work>
  pid_t other_program(Work work) {
    pid_t child = fork();
    if (child != 0) return child;
    // The parent's handle is left as it is: closing it here would write the parent's caches. This
    // process ends with _exit, which runs no destructor.
    new Table(std::move(t_));
    int code = catch_error([&] {
                 dbf_set_open_mode(engine_, kShared);
                 t_ = dbf_open(engine_, path("t.dbf").c_str(), 0);
                 ndx_open(*t_, path("t.ndx").c_str(), 1);
                 work();
                 dbf_close(t_);
               }).code;
    _exit(code == 0 && !::testing::Test::HasFailure() ? 0 : 1);
  }
  static bool ended_well(pid_t child) {
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

TEST_F(NdxSharedTest, AnotherProgramsEntriesAreSeenAndKept) {
  std::vector<std::string> mine;
  for (int i = 0; i < 40; i += 2) mine.push_back("A" + std::to_string(100 + i));
  ASSERT_NO_FATAL_FAILURE(open_shared(mine));
  uint8_t counter_before = ndx_slot(*t_, 1)->header.write_counter;
  EXPECT_GT(counter_before, 0);
  // The other program takes its record locks explicitly (mode 2).
  ASSERT_TRUE(ended_well(other_program([&] {
    for (int i = 1; i < 40; i += 2) add("A" + std::to_string(100 + i), true);
  })));

  ASSERT_EQ(catch_error([&] {
              EXPECT_EQ(dbf_seek(*t_, "A111"), 1);  // written by the other program
              EXPECT_EQ(t_->current, 26u);  // A101 is record 21, A103 22, ... A111 26
              for (int i = 0; i < 10; ++i) add("B" + std::to_string(i), false);
              EXPECT_EQ(dbf_seek(*t_, "A139"), 1);
            }).code, 0);
  EXPECT_NE(ndx_slot(*t_, 1)->header.write_counter, counter_before);
  std::vector<uint32_t> order = walk();
  ASSERT_EQ(order.size(), 50u);
  EXPECT_EQ(order.front(), 1u);  // A100
  EXPECT_EQ(order[1], 21u);      // A101, the other program's first record
  close_table();
  NdxTreeReport r = check_tree_file(path("t.ndx"), 50);
  EXPECT_TRUE(r.ok()) << problems_of(r);
  EXPECT_EQ(r.entries.size(), 50u);
}

// The other program rewrites one record's key until the index header's write counter stands where
// this program last saw it (256 header writes): the index keeps its root and page count, only its
// contents and the file's change time differ. This program must still read the new key.
TEST_F(NdxSharedTest, AWriteCounterThatCameRoundIsNotTrusted) {
  ASSERT_NO_FATAL_FAILURE(open_shared({"A1", "A2", "A3"}));  // the leaf now in this cache
  const uint8_t seen = counter_on_disk();
  ASSERT_EQ(seen, ndx_slot(*t_, 1)->header.write_counter);
  int writes = 0;
  pid_t child = other_program([&] {
    do {
      rekey(1, "Z" + std::to_string(writes++));
    } while (counter_on_disk() != seen);
  });
  ASSERT_TRUE(ended_well(child));
  ASSERT_EQ(counter_on_disk(), seen);
  ASSERT_EQ(catch_error([&] {
              EXPECT_EQ(dbf_seek(*t_, "A1"), 0);  // record 1 has another key now
              EXPECT_EQ(dbf_seek(*t_, "Z"), 1);
              EXPECT_EQ(t_->current, 1u);
              add("B1", false);
            }).code, 0);
  close_table();
  NdxTreeReport r = check_tree_file(path("t.ndx"), 4);
  EXPECT_TRUE(r.ok()) << problems_of(r);
  std::set<std::string> keys;
  for (const NdxEntryRef& e : r.entries) keys.insert(e.key.substr(0, 1));
  EXPECT_EQ(keys, (std::set<std::string>{"A", "B", "Z"}));
}

// Both programs add 300 records each at the same moment, well past 256 header writes of each;
// afterwards the index holds all 600 records once, in key order.
TEST_F(NdxSharedTest, TwoProgramsAddingAtOnceLoseNothing) {
  ASSERT_NO_FATAL_FAILURE(open_shared({}));
  constexpr int kEach = 300;
  pid_t child = other_program([&] {
    for (int i = 0; i < kEach; ++i) add("C" + std::to_string(1000 + i), true);
  });
  ASSERT_EQ(catch_error([&] {
              for (int i = 0; i < kEach; ++i) {
                add("P" + std::to_string(1000 + i), false);
                EXPECT_EQ(dbf_seek(*t_, ("P" + std::to_string(1000 + i)).c_str()), 1);
              }
            }).code, 0);
  ASSERT_TRUE(ended_well(child));
  close_table();
  NdxTreeReport r = check_tree_file(path("t.ndx"), 2 * kEach);
  EXPECT_TRUE(r.ok()) << problems_of(r);
  EXPECT_EQ(r.entries.size(), static_cast<size_t>(2 * kEach));
}

// In the automatic-lock mode every flush releases the record locks, also when nothing changed and
// when a seek that finds nothing leaves the table where it was, past its end.
TEST_F(NdxSharedTest, FlushReleasesAutomaticRecordLocks) {
  make_table(8);
  close_table();
  dbf_set_open_mode(engine_, kSharedAutoLock);
  ASSERT_EQ(catch_error([&] {
              t_ = dbf_open(engine_, path("t.dbf").c_str(), 0);
              ndx_open(*t_, path("t.ndx").c_str(), 1);
              for (const char* k : {"A1", "A2"}) add(k, false);
            }).code, 0);
  auto held = [&] {
    return std::count_if(t_->locked.begin(), t_->locked.end(), [](uint32_t r) { return r != 0; });
  };
  struct Case {
    const char* name;
    std::function<void()> before, flush;
  } cases[] = {
      {"flush without a change", [&] { dbf_goto(*t_, 1, 0); }, [&] { dbf_flush(*t_); }},
      {"seek that fails past the end", [&] { dbf_goto(*t_, 1, 2); },
       [&] { EXPECT_EQ(dbf_seek(*t_, "Z"), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(catch_error([&] {
                c.before();
                ASSERT_EQ(lock_record(*t_, 1), 1);
              }).code, 0);
    ASSERT_EQ(held(), 1);
    ASSERT_EQ(catch_error(c.flush).code, 0);
    EXPECT_EQ(held(), 0);
    EXPECT_EQ(t_->lock_state, 0);
  }
}

}  // namespace
}  // namespace kly::engine::testing
