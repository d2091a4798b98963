// A notebook on a file system that keeps no holds of files (the hold answers ENOLCK or
// EOPNOTSUPP, as some network file systems do) is never opened unguarded: the hold is a file,
// GAMES.DBF.lock, made only when its name is free, naming the host and the program. A second
// program is refused while it is there; the close removes it; one left by a program that is gone
// from this host is taken over; one of another host, or one that cannot be read, refuses the open
// with a line that names it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "movedb/database_open.h"
#include "movedb/error_boundary.h"
#include "movedb/movedb_fixture.h"
#include "movedb/table_hold.h"
#include "support/faulty_file_system.h"
#include "support/temp_cwd.h"

namespace kly::movedb::testing {
namespace {

namespace fs = std::filesystem;

// A program's session through a file system of its own that refuses holds with error.
struct Program {
  explicit Program(int error) : table_engine(files), db(table_engine, messages) {
    files.refuse_holds(error);
    for (chess::MoveRecord& r : moves) chess::clear_record(r);
    for (chess::MoveRecord& r : alternates) chess::clear_record(r);
    game.moves = moves;
    game.alternates = alternates;
    chess::board_from_string(game.board, chess::kInitialBoardString);
    db.paths = database_paths("GAMES");
  }
  ~Program() { close_database(db); }
  // "" when the notebook opened, else the error's line.
  std::string open(bool create = false) {
    DbError error;
    if (open_database(db, game, create, &error) == OpenResult::kOpen) return "";
    return describe(error);
  }

  test::FaultyFileSystem files;
  engine::Engine table_engine;
  RecordedMessages messages;
  Database db;
  chess::MoveRecord moves[chess::kMoveListSize];
  chess::MoveRecord alternates[chess::kAlternatesSize];
  chess::GameState game;
};

std::string host() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// A process number no program has now: a child's, once it has ended.
long gone_program() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

class HoldFile : public ::testing::Test {
 protected:
  void SetUp() override {
    Program maker(0);
    ASSERT_EQ(maker.open(true), "");
  }
  test::TempCwd dir_;
};

TEST_F(HoldFile, ASecondProgramIsRefusedWhileTheFirstHoldsTheNotebook) {
  for (int error : {ENOLCK, EOPNOTSUPP}) {
    SCOPED_TRACE(std::strerror(error));
    {
      Program first(error);
      ASSERT_EQ(first.open(), "");
      EXPECT_TRUE(fs::exists("GAMES.DBF.lock"));
      Program second(error);
      const std::string refused = second.open();
      EXPECT_NE(refused.find("GAMES is open in another program"), std::string::npos) << refused;
      EXPECT_TRUE(second.messages.notices.empty());
      chess::MoveRecord e4 = move_on(first.game, "e2", "e4");
      EXPECT_EQ(ADDAMOVE(first.db, e4), 0) << "the first is unharmed";
      EXPECT_TRUE(close_database(first.db));
      EXPECT_FALSE(fs::exists("GAMES.DBF.lock")) << "the close lets the hold go";
    }
    Program later(error);
    EXPECT_EQ(later.open(), "");
  }
}

TEST_F(HoldFile, AHoldFileLeftBehindIsTakenOverOrRefusesWithItsName) {
  struct Case {
    const char* name;
    std::string text;  // the hold file found
    bool opens;
  };
  const Case cases[] = {
      {"a program gone from this host", "KLY hold 1\n" + host() + "\n" +
                                            std::to_string(gone_program()) + "\n",
       true},
      {"a program on another host", "KLY hold 1\nanother-host.example\n4242\n", false},
      {"a file that cannot be read as a hold", "not a hold\n", false},
      {"an empty file", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes("GAMES.DBF.lock", c.text);
    Program p(ENOLCK);
    const std::string result = p.open();
    if (c.opens) {
      EXPECT_EQ(result, "");
      EXPECT_NE(bytes_of("GAMES.DBF.lock").find("\n" + std::to_string(p.files.program_number()) +
                                                "\n"),
                std::string::npos)
          << "the hold file now names the program that took it over";
      EXPECT_TRUE(close_database(p.db));
      EXPECT_FALSE(fs::exists("GAMES.DBF.lock"));
    } else {
      EXPECT_NE(result.find("GAMES is open in another program"), std::string::npos) << result;
      EXPECT_NE(result.find("GAMES.DBF.lock"), std::string::npos) << result;
      EXPECT_EQ(bytes_of("GAMES.DBF.lock"), c.text) << "a refused open leaves it as it was";
      fs::remove("GAMES.DBF.lock");
    }
  }
}

TEST_F(HoldFile, ATableHeldByFileIsSaidHeldToTheTools) {
  Program first(ENOLCK);
  ASSERT_EQ(first.open(), "");
  test::FaultyFileSystem tool;
  tool.refuse_holds(ENOLCK);
  EXPECT_TRUE(held_elsewhere(tool, "GAMES.DBF"));
  EXPECT_TRUE(close_database(first.db));
  EXPECT_FALSE(held_elsewhere(tool, "GAMES.DBF"));
}

}  // namespace
}  // namespace kly::movedb::testing
