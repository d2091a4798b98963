// The size a table's journal is made at (Engine::journal_bytes): the journal file is made at the
// size asked, held between 8 KB and 256 KB; a commit larger than a quarter of it waits for the
// table instead of being copied; and with a small journal, whose rounds follow each other
// quickly, a power cut still leaves exactly what the commits had made durable.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/dbf_sync.h"
#include "engine/dbf_table.h"
#include "engine/engine.h"
#include "engine/memory_file_system.h"
#include "engine/table_journal.h"
#include "table_fixture.h"

namespace kly::engine {
namespace {

using testing::append_text;
using testing::catch_error;
using testing::field;

class JournalSize : public ::testing::Test {
 protected:
  void SetUp() override {
    FieldDescriptor f[] = {field("NAME", 'C', 5), field("TEXT", 'C', 34)};
    ASSERT_EQ(catch_error(engine_, [&] { dbf_create(engine_, kTable, 2, f); }).code, 0);
  }
  Table open_journaled() {
    Table t = dbf_open(engine_, kTable, 0);
    dbf_use_journal(*t);
    return t;
  }
  // The journal's size now, or -1 when there is none.
  long journal_size() {
    std::string bytes;
    return files_.get(std::string(kTable) + ".journal", bytes) ? static_cast<long>(bytes.size())
                                                               : -1;
  }
  std::string table_bytes() {
    std::string bytes;
    EXPECT_TRUE(files_.get(kTable, bytes));
    return bytes;
  }

  static constexpr const char* kTable = "/j/T.DBF";
  MemoryFileSystem files_;
  Engine engine_{files_};
};

// The journal a first small commit makes has the size asked for, held between the smallest and
// the largest; a commit of about 3 KB (80 records of 40 bytes) is copied into a journal of
// 256 KB, and waits for the table itself (making no journal) when the journal is 8 KB.
TEST_F(JournalSize, TheJournalIsMadeAtTheSizeAskedWithinItsBounds) {
  struct Case {
    const char* name;
    uint32_t asked;
    long made;
    bool copies_3k;
  };
  const Case cases[] = {
      {"the usual size", 256 * 1024, 256 * 1024, true},
      {"a smaller one", 16 * 1024, 16 * 1024, true},
      {"the smallest", 8 * 1024, 8 * 1024, false},
      {"below the smallest", 100, 8 * 1024, false},
      {"above the largest", 1u << 20, 256 * 1024, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine_.journal_bytes = c.asked;
    ASSERT_EQ(catch_error(engine_, [&] {
                Table t = open_journaled();
                for (int k = 0; k < 80; ++k) append_text(*t, "row " + std::to_string(k));
                dbf_sync_table(*t);
                EXPECT_EQ(journal_size() >= 0, c.copies_3k) << "after a commit of 3 KB";
                append_text(*t, "one more");
                dbf_sync_table(*t);
                EXPECT_EQ(journal_size(), c.made);
                dbf_close(t);
              }).code,
              0);
    EXPECT_EQ(journal_size(), -1) << "a clean close removes the journal";
  }
}

// Many small commits through a journal of 8 KB go through many rounds; the power goes after
// the last: the replay gives back the table as the last commit left it.
TEST_F(JournalSize, ASmallJournalKeepsEveryCommitThroughAPowerCut) {
  struct Case {
    const char* name;
    int commits;
  };
  const Case cases[] = {{"within the first round", 5}, {"after several rounds", 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine_.journal_bytes = 8 * 1024;
    std::string committed;
    Table t;
    ASSERT_EQ(catch_error(engine_, [&] {
                t = open_journaled();
                for (int i = 0; i < c.commits; ++i) {
                  append_text(*t, "r" + std::to_string(i) + " a row of the run");
                  dbf_sync_table(*t);
                }
              }).code,
              0);
    committed = table_bytes();
    EXPECT_GT(journal_size(), 0);
    files_.lose_power();
    catch_error(engine_, [&] { dbf_close(t); });
    files_.restore_power();
    const testing::Caught replayed = catch_error(engine_, [&] { replay_journal(engine_, kTable); });
    EXPECT_EQ(replayed.code, 0) << replayed.message;
    EXPECT_EQ(table_bytes(), committed);
    EXPECT_EQ(journal_size(), -1);
  }
}

}  // namespace
}  // namespace kly::engine
