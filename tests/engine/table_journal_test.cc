// The commit journal of a table one program holds alone: what a commit waits for, what a power
// cut leaves and what the replay at the next open writes back, and the journals the replay must
// not trust.
#include "engine/table_journal.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "engine/dbf_sync.h"
#include "engine/dbf_table.h"
#include "support/faulty_file_system.h"
#include "table_fixture.h"

namespace kly::engine {
namespace {

namespace fs = std::filesystem;
using test::FaultyFileSystem;
using test::FileCall;
using test::FilesInPlace;
using testing::append_text;
using testing::catch_error;
using testing::field;
using testing::read_file;
using testing::write_file;

class Journal : public testing::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    table_ = path("T.DBF");
    FieldDescriptor f[] = {field("NAME", 'C', 5), field("FLAG", 'C', 1), field("TEXT", 'C', 30)};
    dbf_create(engine_, table_.c_str(), 3, f);
  }

  engine::Table open_journaled() {
    engine::Table t = dbf_open(engine_, table_.c_str(), 0);
    dbf_use_journal(*t);
    return t;
  }
  // The i-th change of a run: mostly a new record, every fifth a change of an earlier one.
  static void change(DbfTable& t, int i) {
    if (i % 5 == 4) {
      dbf_goto(t, i / 2 + 1, 0);
      dbf_write_record(t)[0] = static_cast<uint8_t>('a' + i % 26);
      dbf_goto(t, 0, 2);
    } else {
      append_text(t, "r" + std::to_string(i) + " some text of record " + std::to_string(i));
    }
  }
  // The handle goes while the machine is off (its close fails and writes nothing).
  void drop_while_off(engine::Table& t) {
    catch_error([&] { dbf_close(t); });
  }
  std::string journal() const { return table_ + ".journal"; }
  // Opens the table with its journal, commits the changes first .. first + count - 1 one by
  // one, and then the power goes. Returns the table's bytes after each commit.
  std::vector<std::vector<uint8_t>> commits_then_power_cut(int first, int count) {
    std::vector<std::vector<uint8_t>> after;
    FaultyFileSystem files;
    FilesInPlace in_place(engine_, files);
    engine::Table t = open_journaled();
    for (int i = first; i < first + count; ++i) {
      change(*t, i);
      dbf_sync_table(*t);
      after.push_back(read_file(table_));
    }
    files.lose_power();
    drop_while_off(t);
    files.heal();
    return after;
  }

  std::string table_;
};

// The file system says whether a journal is possible: the disk's syncs are durable, the browser's
// are not; a table opened through a file system whose syncs are not durable gets no journal, and
// its commits make no journal file.
TEST_F(Journal, OnlyAFileSystemWithDurableSyncsGivesAJournal) {
  EXPECT_TRUE(posix_file_system().durable_sync());
  EXPECT_FALSE(browser_file_system().durable_sync());
  struct Case {
    const char* name;
    bool durable;
  };
  const Case cases[] = {{"durable syncs", true}, {"syncs that are not durable", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyFileSystem files;
    if (!c.durable) files.say_syncs_not_durable();
    ASSERT_EQ(files.durable_sync(), c.durable);
    FilesInPlace in_place(engine_, files);
    engine::Table t = open_journaled();
    EXPECT_EQ(t->journal != nullptr, c.durable);
    ASSERT_EQ(catch_error([&] {
                change(*t, 0);
                dbf_sync_table(*t);
              }).code,
              0);
    EXPECT_EQ(fs::exists(journal()), c.durable);
    dbf_close(t);
    EXPECT_FALSE(fs::exists(journal()));
  }
}

// A run of committed changes, then a change written but not committed, then the power goes:
// the table file lost everything since its last sync; the replay writes back exactly what the
// commits had made durable, whatever the commits cost the journal (a new round when it was full,
// one after a full sync, a commit too large to copy).
TEST_F(Journal, AfterAPowerCutTheReplayGivesBackEveryCommittedChange) {
  struct Case {
    const char* name;
    int commits;
    std::function<void(DbfTable&, int)> extra;  // run after commit i
  };
  const Case cases[] = {
      {"one commit", 1, nullptr},
      {"a few commits", 7, nullptr},
      {"commits past a full journal", 1500, nullptr},
      {"a full sync midway", 20,
       [](DbfTable& t, int i) {
         if (i == 9) dbf_sync(t);
       }},
      {"a large commit midway", 20,
       [](DbfTable& t, int i) {
         if (i != 9) return;
         for (int k = 0; k < 2500; ++k) append_text(t, "bulk " + std::to_string(k));
         dbf_sync_table(t);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(journal());
    const std::vector<uint8_t> before = read_file(table_);
    std::vector<uint8_t> committed;
    {
      FaultyFileSystem files;
      FilesInPlace in_place(engine_, files);
      engine::Table t = open_journaled();
      for (int i = 0; i < c.commits; ++i) {
        change(*t, i);
        dbf_sync_table(*t);
        if (c.extra) c.extra(*t, i);
      }
      committed = read_file(table_);
      change(*t, c.commits);
      dbf_commit(*t);  // written, not waited for
      ASSERT_NE(read_file(table_), committed);
      files.lose_power();
      drop_while_off(t);
      files.heal();
    }
    ASSERT_TRUE(fs::exists(journal()));
    EXPECT_NE(read_file(table_), committed) << "the power cut took the table's writes";
    std::string said;
    testing::Caught caught = catch_error([&] { said = replay_journal(engine_, table_); });
    ASSERT_EQ(caught.code, 0) << caught.message;
    EXPECT_TRUE(read_file(table_) == committed) << "the table is as the last commit left it";
    EXPECT_NE(said.find("written again from its journal"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(journal()));
    EXPECT_NE(read_file(table_), before);
  }
}

// After a kill the table file holds everything written; the replay finds nothing to write and
// says nothing.
TEST_F(Journal, AfterAKillTheReplayChangesNothing) {
  std::vector<uint8_t> written;
  {
    FaultyFileSystem files;
    FilesInPlace in_place(engine_, files);
    engine::Table t = open_journaled();
    for (int i = 0; i < 10; ++i) {
      change(*t, i);
      dbf_sync_table(*t);
    }
    written = read_file(table_);
    files.stop();
    drop_while_off(t);
    files.heal();
  }
  ASSERT_TRUE(fs::exists(journal()));
  EXPECT_EQ(replay_journal(engine_, table_), "");
  EXPECT_TRUE(read_file(table_) == written);
  EXPECT_FALSE(fs::exists(journal()));
}

// The replay stops at the first entry that is not whole: a commit whose wait did not end is not
// half written back.
TEST_F(Journal, AnEntryNotWholeIsNotReplayed) {
  const std::vector<uint8_t> first_commit = commits_then_power_cut(0, 2)[0];
  std::vector<uint8_t> bytes = read_file(journal());
  size_t last = 0;  // the last entry's tag
  for (size_t i = 512; i + 4 <= bytes.size(); ++i)
    if (std::memcmp(&bytes[i], "KLYJ", 4) == 0) last = i;
  ASSERT_GT(last, 512u);
  bytes[last + 40] ^= 0x20;  // one byte of the second commit's copy
  write_file(journal(), bytes);
  replay_journal(engine_, table_);
  EXPECT_TRUE(read_file(table_) == first_commit);
}

// Journals the replay does not write from: one whose header is not whole (it was being made, or
// a new round was being begun after the table was synced) is removed; one that does not fit the
// table (replaced since by an older copy, or by another table) is kept beside it, the table left
// as it is. A copy of the folder, journal and all, is replayed like the original.
TEST_F(Journal, JournalsNotToTrustAreNotReplayed) {
  const std::vector<uint8_t> empty = read_file(table_);
  {
    engine::Table t = dbf_open(engine_, table_.c_str(), 0);
    for (int i = 0; i < 3; ++i) change(*t, i);
    dbf_close(t);
  }
  const std::vector<uint8_t> opened = read_file(table_);
  const std::vector<uint8_t> committed = commits_then_power_cut(3, 1)[0];
  const std::vector<uint8_t> made = read_file(journal());
  ASSERT_TRUE(read_file(table_) == opened);

  std::vector<uint8_t> torn = made;
  torn[20] ^= 1;  // the round
  write_file(journal(), torn);
  EXPECT_EQ(replay_journal(engine_, table_), "");
  EXPECT_FALSE(fs::exists(journal()));
  EXPECT_TRUE(read_file(table_) == opened);

  FieldDescriptor other[] = {field("NAME", 'C', 5), field("TEXT", 'C', 30)};
  const std::string other_table = path("OTHER.DBF");
  dbf_create(engine_, other_table.c_str(), 2, other);
  for (const std::vector<uint8_t>& replaced : {empty, read_file(other_table)}) {
    write_file(journal(), made);
    write_file(table_, replaced);
    const std::string said = replay_journal(engine_, table_);
    EXPECT_NE(said.find("not replayed; kept as"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(journal()));
    EXPECT_TRUE(read_file(journal() + ".bad") == made);
    EXPECT_TRUE(read_file(table_) == replaced);
  }

  const std::string copy = path("copy");
  fs::create_directory(copy);
  write_file(copy + "/T.DBF", opened);
  write_file(copy + "/T.DBF.journal", made);
  EXPECT_NE(replay_journal(engine_, copy + "/T.DBF"), "");
  EXPECT_TRUE(read_file(copy + "/T.DBF") == committed);
}

// What a commit waits for: the first small one makes the journal (written whole and synced with
// its folder); each later one is one write and one sync of the journal; a large commit syncs the
// table twice (its records, then its header) and makes no journal; a clean close removes the journal.
TEST_F(Journal, ACommitWaitsForTheJournalOnly) {
  FaultyFileSystem files;
  FilesInPlace in_place(engine_, files);
  engine::Table t = open_journaled();
  for (int k = 0; k < 2500; ++k) append_text(*t, "bulk " + std::to_string(k));
  files.reset_counts();
  dbf_sync_table(*t);
  EXPECT_EQ(files.calls(FileCall::kSync), 2) << "the records, then the header that counts them";
  EXPECT_FALSE(fs::exists(journal())) << "a large commit is not copied";

  change(*t, 0);
  dbf_sync_table(*t);
  ASSERT_TRUE(fs::exists(journal()));
  EXPECT_EQ(fs::file_size(journal()), 256u * 1024);
  for (int i = 1; i <= 20; ++i) {
    change(*t, i);
    files.reset_counts();
    dbf_sync_table(*t);
    // A change of a record the disk held before the round: that record's present bytes go
    // into an entry of their own first, synced before the record is overwritten.
    EXPECT_EQ(files.calls(FileCall::kSync), i % 5 == 4 ? 2 : 1) << "commit " << i;
    EXPECT_EQ(files.calls(FileCall::kSyncFolder), 0) << "commit " << i;
  }
  // Changed again in the same round, such a record needs no entry of its own: the entries
  // written since restore it.
  dbf_goto(*t, 3, 0);
  dbf_write_record(*t)[0] = 'z';
  files.reset_counts();
  dbf_sync_table(*t);
  EXPECT_EQ(files.calls(FileCall::kSync), 1) << "a record held already";
  files.reset_counts();
  dbf_sync_table(*t);
  EXPECT_EQ(files.calls(FileCall::kSync), 0) << "nothing written since the last commit";
  const std::vector<uint8_t> committed = read_file(table_);
  dbf_close(t);
  EXPECT_FALSE(fs::exists(journal()));
  EXPECT_TRUE(read_file(table_) == committed);
}

// A journal that cannot be made or written costs the commit its shortcut, not its success: the
// commit waits for the table itself, and what it and the commits after it reported done survives
// a power cut (no entry written before the failure is replayed over them).
TEST_F(Journal, ACommitTheJournalCannotTakeWaitsForTheTable) {
  struct Case {
    const char* name;
    bool journal_made;  // by a commit before the one that meets the fault
    FileCall call;
    long nth;
    test::Fault fault;
  };
  const Case cases[] = {
      {"no room to make the journal", false, FileCall::kCreate, 1, test::Fault::kNoSpace},
      {"its folder cannot take its name", false, FileCall::kSyncFolder, 1, test::Fault::kIoError},
      // (This commit changes a record the disk held: the entry holding its present bytes, the
      // record, the header, then the commit's entry.)
      {"the entry's write fails", true, FileCall::kWrite, 4, test::Fault::kIoError},
      {"the journal's sync fails", true, FileCall::kSync, 1, test::Fault::kIoError},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> committed;
    {
      FaultyFileSystem files;
      FilesInPlace in_place(engine_, files);
      engine::Table t = open_journaled();
      for (int k = 0; c.journal_made && k < 3; ++k) {
        change(*t, i++);
        dbf_sync_table(*t);
      }
      change(*t, i++);
      files.fail(c.call, c.nth, c.fault);
      testing::Caught caught = catch_error([&] { dbf_sync_table(*t); });
      EXPECT_EQ(caught.code, 0) << caught.message;
      EXPECT_TRUE(files.fault_hit());
      // Commits after it: entries that start again where the old ones lay, of the same size.
      for (int k = 0; k < 2; ++k) {
        change(*t, i++);
        dbf_sync_table(*t);
      }
      committed = read_file(table_);
      files.lose_power();
      drop_while_off(t);
      files.heal();
    }
    testing::Caught caught = catch_error([&] { replay_journal(engine_, table_); });
    EXPECT_EQ(caught.code, 0) << caught.message;
    EXPECT_TRUE(read_file(table_) == committed);
  }
}

// Another program opening the table while this one has it open (and so holds its journal)
// leaves the journal alone: the replay is for a stopped program's journal only.
TEST_F(Journal, TheJournalOfARunningProgramIsLeftAlone) {
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char c = 0;
    engine::Engine own;
    testing::Caught caught = catch_error(own, [&] {
      engine::Table t = dbf_open(own, table_.c_str(), 0);
      dbf_use_journal(*t);
      change(*t, 0);
      dbf_sync_table(*t);
      if (write(ready[1], "r", 1) != 1 || read(done[0], &c, 1) != 1) _exit(3);
      dbf_close(t);
    });
    _exit(caught.code == 0 ? 0 : 2);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(replay_journal(engine_, table_), "");
  EXPECT_TRUE(fs::exists(journal())) << "the running program's journal stays";
  ASSERT_EQ(write(done[1], "d", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(fs::exists(journal())) << "its clean close removed it";
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

}  // namespace
}  // namespace kly::engine
