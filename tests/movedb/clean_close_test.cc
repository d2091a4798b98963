// The clean-close mark and the one wait per change: a cleanly closed database leaves a mark beside
// each index and opening takes it away; a file changed after the close (by any program, at once)
// is still walked and mended; and after a power cut, which loses every index write since the
// open, the next open rebuilds the indexes and every move stored before the cut is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "movedb/clean_close.h"
#include "movedb_fixture.h"
#include "support/faulty_file_system.h"

namespace kly::movedb::testing {
namespace {

namespace fs = std::filesystem;
using kly::test::Fault;
using kly::test::FaultyFileSystem;
using kly::test::FileCall;
using kly::test::FilesInPlace;

bool told_rebuilt(const std::vector<std::string>& notices, const std::string& index) {
  for (const std::string& n : notices)
    if (n.rfind(index + " did not match", 0) == 0) return true;
  return false;
}

constexpr size_t kMovesHeader = 353, kMovesRecord = 98, kNdxEntry = 80;

class CleanCloseTest : public MoveDbTest {};

TEST_F(CleanCloseTest, MarkIsWrittenAtACleanCloseAndTakenAwayAtOpen) {
  open();
  ASSERT_EQ(add("e2", "e4"), 0);
  close();
  EXPECT_TRUE(fs::exists("GAMES.NDX.clean"));
  EXPECT_TRUE(fs::exists("GAMES.NTX.clean"));
  EXPECT_TRUE(clean_mark_matches(table_engine, "GAMES.DBF", "GAMES.NDX"));
  open();
  EXPECT_FALSE(fs::exists("GAMES.NDX.clean")) << "nothing written while open lies under a mark";
  EXPECT_FALSE(fs::exists("GAMES.NTX.clean"));
  ASSERT_EQ(add("d2", "d4"), 0);
  close();
  EXPECT_TRUE(clean_mark_matches(table_engine, "GAMES.DBF", "GAMES.NDX"));
  open();
  EXPECT_TRUE(messages.notices.empty()) << messages.notices.front();
}

// Changes made right after the close, as another program (or a user's tool) would make them: the
// mark no longer describes the files, so opening walks and mends as without a mark.
TEST_F(CleanCloseTest, FilesChangedAfterACleanCloseAreStillWalkedAndMended) {
  struct Case {
    const char* name;
    const char* file;
    void (*change)(std::string& bytes);
  } const cases[] = {
      {"two index entries swap their records", "GAMES.NDX",
       [](std::string& b) {
         const size_t first = 512 + 4 + 4, second = first + kNdxEntry;
         for (size_t i = 0; i < 4; ++i) std::swap(b[first + i], b[second + i]);
       }},
      {"a record's position changed in the table", "GAMES.DBF",
       [](std::string& b) { b[kMovesHeader + 2 * kMovesRecord + 1 + 20] = 'Q'; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* f : {"GAMES.DBF", "GAMES.NDX", "GAMES.TXT", "GAMES.NTX", "GAMES.NDX.clean",
                          "GAMES.NTX.clean", "GAMES.NDX.bad"})
      fs::remove(f);
    open();
    ASSERT_EQ(add("e2", "e4"), 0);
    ASSERT_EQ(add("g1", "f3"), 0);
    close();
    ASSERT_TRUE(clean_mark_matches(table_engine, "GAMES.DBF", "GAMES.NDX"));
    std::string bytes = bytes_of(c.file);
    c.change(bytes);
    write_bytes(c.file, bytes);
    EXPECT_FALSE(clean_mark_matches(table_engine, "GAMES.DBF", "GAMES.NDX"));
    messages.notices.clear();
    open();
    EXPECT_TRUE(told_rebuilt(messages.notices, "GAMES.NDX"));
    EXPECT_TRUE(index_problems("GAMES.DBF", "GAMES.NDX", kMovesTable).empty());
    close();
  }
}

// Each change waits for its table's journal only; a power cut then loses the table's and the
// index's writes of the session. Every move whose store returned is in the journal; the next open
// writes them back into the table and rebuilds the index from it, so every such move is found
// again.
TEST_F(CleanCloseTest, APowerCutLosesNoStoredMove) {
  open();
  ASSERT_EQ(add("e2", "e4"), 0);
  close();
  const char* stored[][2] = {{"e2", "e3"}, {"g1", "f3"}, {"b1", "c3"}, {"d2", "d4"}, {"c2", "c4"}};
  {
    FaultyFileSystem files;
    FilesInPlace in_place(table_engine, files);
    open();
    for (const auto& m : stored) ASSERT_EQ(add(m[0], m[1]), 0);
    files.fail(FileCall::kWrite, 1, Fault::kPowerLoss);
    engine::ErrorFrame frame(db.engine, 0);
    EXPECT_NE(frame.run([&] { EXPECT_NE(add("f2", "f4"), 0); }), 0);
    ASSERT_TRUE(files.dead());
    EXPECT_NE(frame.run([&] { CLOSEDB(db); }), 0) << "the machine is off: nothing closes";
    files.heal();
  }
  EXPECT_FALSE(fs::exists("GAMES.NDX.clean"));
  ASSERT_TRUE(fs::exists("GAMES.DBF.journal"));
  messages.notices.clear();
  open();
  EXPECT_FALSE(fs::exists("GAMES.DBF.journal"));
  bool replayed = false;
  for (const std::string& line : messages.notices)
    replayed =
        replayed || line.find("GAMES.DBF: changes the program had completed") != std::string::npos;
  EXPECT_TRUE(replayed) << "the table lost the session's writes; the journal brings them back";
  EXPECT_TRUE(told_rebuilt(messages.notices, "GAMES.NDX"));
  EXPECT_TRUE(index_problems("GAMES.DBF", "GAMES.NDX", kMovesTable).empty());
  for (const auto& m : stored) {
    SCOPED_TRACE(std::string(m[0]) + "-" + m[1]);
    chess::MoveRecord r = move_on(game, m[0], m[1]);
    char key[70];
    move_key(r, key);
    EXPECT_NE(SEEKMOVE(db, key), 0);
  }
}

}  // namespace
}  // namespace kly::movedb::testing
