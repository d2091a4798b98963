// Two engines in one process share nothing: each has its own switches, open mode, page cache and
// file system, so one table opened through both behaves as two users of the file would.
#include <gtest/gtest.h>

#include "engine/dbf_table.h"
#include "engine/engine.h"
#include "engine/error_codes.h"
#include "engine/field_value.h"
#include "engine/locks.h"
#include "engine/ndx_index.h"
#include "engine/ndx_position.h"
#include "support/faulty_file_system.h"
#include "table_fixture.h"

namespace kly::engine {
namespace {

using testing::catch_error;

class TwoEngines : public testing::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    FieldDescriptor f[] = {testing::field("NAME", 'C', 10)};
    table_ = path("names.dbf");
    index_ = path("names.ndx");
    ASSERT_EQ(catch_error([&] {
                dbf_create(a_, table_.c_str(), 1, f);
                ndx_create(a_, index_.c_str(), "NAME", 0, 10);
              }).code,
              0);
  }
  Table open(Engine& e) {
    Table t;
    EXPECT_EQ(catch_error([&] {
                t = dbf_open(e, table_.c_str(), 0);
                ndx_open(*t, index_.c_str(), -1);
              }).code,
              0);
    return t;
  }
  // Appends a record of the name (locked while it is written, as the shared mode asks).
  static void add(DbfTable& t, const char* name) {
    dbf_append(t);
    if (lock_record(t, 0) != 1) raise(kErrNotLocked);
    char text[11];
    std::snprintf(text, sizeof text, "%-10s", name);
    std::memcpy(dbf_write_record(t), text, 10);
    unlock_record(t, 0);
    dbf_commit(t);
  }

  Engine a_, b_;
  std::string table_, index_;
};

TEST_F(TwoEngines, SwitchesAndOpenModesBelongToTheirEngine) {
  dbf_set_open_mode(a_, kShared);
  dbf_set_exact(a_, true);
  lock_set_retries(a_, 2);
  EXPECT_EQ(dbf_default_open_mode(b_), kSingleUser);
  EXPECT_FALSE(b_.exact);
  EXPECT_EQ(lock_retries(b_), 5);
  Table ta = open(a_);
  Table tb = open(b_);
  ASSERT_TRUE(ta);
  ASSERT_TRUE(tb);
  EXPECT_EQ(ta->open_mode, kShared);
  EXPECT_NE(ta->engine->shared_cache(), tb->engine->shared_cache());
  catch_error([&] {
    dbf_close(ta);
    dbf_close(tb);
  });
}

TEST_F(TwoEngines, OneFileOpenedThroughBothAsTwoUsers) {
  // Both users open the table in the shared mode: each sees what the other committed.
  dbf_set_open_mode(a_, kShared);
  dbf_set_open_mode(b_, kShared);
  Table ta = open(a_);
  Table tb = open(b_);
  ASSERT_TRUE(ta);
  ASSERT_TRUE(tb);
  ASSERT_EQ(catch_error([&] { add(*ta, "applesauce"); }).code, 0);
  int found = -1;
  ASSERT_EQ(catch_error([&] { found = dbf_seek(*tb, "apple"); }).code, 0);
  EXPECT_EQ(found, 1) << "the second user finds the first user's record";
  EXPECT_EQ(dbf_record_count(*tb), 1u);

  // A different exact switch in each engine: the same prefix seek answers differently.
  dbf_set_exact(a_, true);
  ASSERT_EQ(catch_error([&] { add(*tb, "banana"); }).code, 0);
  ASSERT_EQ(catch_error([&] { found = dbf_seek(*ta, "ban"); }).code, 0);
  EXPECT_EQ(found, 0) << "a whole-key seek in the first engine";
  ASSERT_EQ(catch_error([&] { found = dbf_seek(*tb, "ban"); }).code, 0);
  EXPECT_EQ(found, 1) << "a prefix seek in the second";
  ASSERT_EQ(catch_error([&] { found = dbf_seek(*ta, "banana"); }).code, 0);
  EXPECT_EQ(found, 1);

  // A failing file system in one engine leaves the other writing.
  test::FaultyFileSystem failing;
  a_.use_files(&failing);
  failing.fail(test::FileCall::kWrite, 1, test::Fault::kIoError);
  EXPECT_EQ(catch_error([&] { add(*ta, "cherry"); }).code, EIO);
  failing.heal();
  EXPECT_EQ(catch_error([&] { add(*tb, "damson"); }).code, 0);
  catch_error([&] { dbf_close(ta); });
  a_.use_files(nullptr);
  catch_error([&] { dbf_close(tb); });
}

}  // namespace
}  // namespace kly::engine
