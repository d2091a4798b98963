// Table and index handles close themselves. Whichever way a handle goes away (its scope ends, an
// exception unwinds it, another handle is moved over it, the handle it was moved into goes away)
// its cached changes reach the files and every file it opened is closed; a moved-from handle does
// nothing at all; a failure at that moment is swallowed by the destructor, while dbf_close and
// ndx_close_file report it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/dbf_table.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/error_codes.h"
#include "engine/field_value.h"
#include "engine/memory.h"
#include "engine/ndx_check.h"
#include "engine/ndx_index.h"
#include "support/faulty_file_system.h"
#include "ndx_fixture.h"

namespace kly::engine {
namespace {

using kly::test::Fault;
using kly::test::FaultyFileSystem;
using kly::test::FileCall;
using testing::catch_error;
using testing::problems_of;

constexpr int kWidth = 8;

class Handles : public testing::ScratchDir {
 public:  // the cases below reach the fixture through a reference
  void SetUp() override {
    ScratchDir::SetUp();
    make_files();
  }
  // A new empty table t.dbf of one field and its index t.ndx (replacing any there).
  void make_files() {
    FieldDescriptor f[] = {testing::field("NAME", 'C', kWidth)};
    ASSERT_EQ(catch_error([&] {
                dbf_create(engine_, path("t.dbf").c_str(), 1, f);
                ndx_create(engine_, path("t.ndx").c_str(), "NAME", 0, kWidth);
              }).code,
              0);
  }
  // New files, and the engine blocks live before a handle is opened (the shared cache's pages
  // written back and dropped: they are not a handle's).
  size_t fresh_start() {
    make_files();
    engine_.drop_shared_cache();
    return mem_live_blocks(engine_);
  }
  Engine& engine() { return engine_; }
  // The table with its index in slot 1.
  Table open() {
    Table t = dbf_open(engine_, path("t.dbf").c_str(), 0);
    ndx_open(*t, path("t.ndx").c_str(), 1);
    return t;
  }
  // The table opened with a first record added (an empty handle, the test failed, when not).
  Table open_with_first() {
    Table t;
    EXPECT_EQ(catch_error([&] {
                t = open();
                add(*t, "first   ");
              }).code,
              0);
    return t;
  }
  // Appends a record of that text, left in the engine's caches.
  static void add(DbfTable& t, const char* text) {
    dbf_append(t);
    std::memcpy(dbf_write_record(t), text, kWidth);
  }
  // The records on disk, in file order, read through a handle of their own.
  std::vector<std::string> names() { return testing::first_field_texts(engine_, path("t.dbf")); }
  // The index file checked on its own: sound, with one entry per record.
  void expect_index_holds(size_t records) {
    NdxTreeReport r = check_tree_file(path("t.ndx"), static_cast<long>(records));
    EXPECT_TRUE(r.ok()) << problems_of(r);
    EXPECT_EQ(r.entries.size(), records);
  }
};

const std::vector<std::string> kBoth = {"first   ", "second  "};

// What each way of letting a handle go leaves: both records in the table and the index, every
// file closed, every engine block released.
TEST_F(Handles, ATableHandleThatGoesAwayWritesBackAndCloses) {
  struct Case {
    const char* name;
    std::function<void(Handles&)> let_go;  // opens, adds both records, lets the handle go
  } cases[] = {
      {"its scope ends",
       [](Handles& h) {
         Table t = h.open();
         add(*t, "first   ");
         add(*t, "second  ");
       }},
      {"an exception unwinds it",
       [](Handles& h) {
         try {
           Table t = h.open();
           add(*t, "first   ");
           add(*t, "second  ");
           throw std::runtime_error("stop");
         } catch (const std::runtime_error&) {
         }
       }},
      {"an engine error unwinds it through its frame",
       [](Handles& h) {
         ErrorFrame frame(h.engine());
         EXPECT_EQ(frame.run([&] {
           Table t = h.open();
           add(*t, "first   ");
           add(*t, "second  ");
           raise(kErrShortRead);
         }),
                   kErrShortRead);
       }},
      {"an empty handle is moved over it",
       [](Handles& h) {
         Table t = h.open();
         add(*t, "first   ");
         add(*t, "second  ");
         t = Table();
         EXPECT_FALSE(t);
       }},
      {"the handle it was moved into goes away",
       [](Handles& h) {
         Table t = h.open();
         add(*t, "first   ");
         add(*t, "second  ");
         { Table taker = std::move(t); }
         EXPECT_FALSE(t);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t live = fresh_start();
    FaultyFileSystem fs;
    {
      kly::test::FilesInPlace in_place(engine_, fs);
      c.let_go(*this);
      EXPECT_EQ(fs.calls(FileCall::kOpen), 2) << "the table and its index";
      EXPECT_EQ(fs.calls(FileCall::kClose), 2) << "every file opened is closed";
    }
    engine_.drop_shared_cache();
    EXPECT_EQ(mem_live_blocks(engine_), live);
    EXPECT_EQ(names(), kBoth);
    expect_index_holds(2);
  }
}

TEST_F(Handles, AMovedFromTableHandleDoesNothing) {
  FaultyFileSystem fs;
  {
    kly::test::FilesInPlace in_place(engine_, fs);
    Table a = open_with_first();
    ASSERT_TRUE(a);
    Table b = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);
    const long writes = fs.calls(FileCall::kWrite), closes = fs.calls(FileCall::kClose);
    EXPECT_EQ(catch_error([&] { dbf_close(a); }).code, 0);
    { Table gone = std::move(a); }
    a = Table();
    EXPECT_EQ(fs.calls(FileCall::kWrite), writes) << "the moved-from handle wrote";
    EXPECT_EQ(fs.calls(FileCall::kClose), closes) << "the moved-from handle closed a file";
    // The table stays open through the handle it moved to.
    EXPECT_EQ(catch_error([&] {
                add(*b, "second  ");
                dbf_close(b);
              }).code,
              0);
    EXPECT_FALSE(b);
    EXPECT_EQ(fs.calls(FileCall::kClose), closes + 2);
  }
  EXPECT_EQ(names(), kBoth);
  expect_index_holds(2);
}

// A disk that refuses the write-back at close: dbf_close reports the failure, the destructor
// swallows it; either way the handle ends empty, its files are closed and its blocks released.
TEST_F(Handles, AFailedCloseIsReportedByDbfCloseAndSwallowedByTheDestructor) {
  struct Case {
    const char* name;
    bool explicit_close;
  } cases[] = {{"dbf_close", true}, {"the destructor", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t live = fresh_start();
    FaultyFileSystem fs;
    {
      kly::test::FilesInPlace in_place(engine_, fs);
      Table t = open_with_first();
      ASSERT_TRUE(t);
      fs.fail(FileCall::kWrite, 1, Fault::kNoSpace);
      if (c.explicit_close) {
        EXPECT_EQ(catch_error([&] { dbf_close(t); }).code, ENOSPC);
        EXPECT_FALSE(t);
      } else {
        EXPECT_NO_THROW({ Table gone = std::move(t); });
      }
      EXPECT_TRUE(fs.fault_hit());
      EXPECT_EQ(fs.calls(FileCall::kClose), 2) << "every file opened is closed";
    }
    engine_.drop_shared_cache();
    EXPECT_EQ(mem_live_blocks(engine_), live);
  }
}

// An index opened by itself: its entries reach the file when its handle goes away.
TEST_F(Handles, AnIndexHandleThatGoesAwayWritesBackAndCloses) {
  auto insert = [](NdxIndex& ix, const char* key, uint32_t record) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(key);
    if (!ndx_find_entry(ix, bytes, record)) ndx_insert(ix, bytes, record);
  };
  struct Case {
    const char* name;
    std::function<void(Index&)> let_go;
  } cases[] = {
      {"its scope ends", [](Index&) {}},
      {"an exception unwinds it",
       [](Index& ix) {
         try {
           Index inner = std::move(ix);
           throw std::runtime_error("stop");
         } catch (const std::runtime_error&) {
         }
       }},
      {"an empty handle is moved over it", [](Index& ix) { ix = Index(); }},
      {"ndx_close_file", [](Index& ix) { ndx_close_file(ix); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_files();
    FaultyFileSystem fs;
    {
      kly::test::FilesInPlace in_place(engine_, fs);
      Index ix;
      ASSERT_EQ(catch_error([&] {
                  ix = ndx_open_file(engine_, path("t.ndx").c_str(), kSingleUser);
                  insert(*ix, "second  ", 2);
                  insert(*ix, "first   ", 1);
                }).code,
                0);
      Index moved_from;
      Index other = std::move(moved_from);
      EXPECT_EQ(catch_error([&] { ndx_close_file(moved_from); }).code, 0);
      EXPECT_EQ(fs.calls(FileCall::kClose), 0) << "an empty handle closed a file";
      EXPECT_EQ(fs.calls(FileCall::kWrite), 0) << "nothing is written before the close";
      c.let_go(ix);
    }
    EXPECT_EQ(fs.calls(FileCall::kClose), 1);
    engine_.drop_shared_cache();
    expect_index_holds(2);
  }
}

}  // namespace
}  // namespace kly::engine
