// The boundaries above the move database: guarded work turns an engine error into a DbError, the
// main boundary prints the two lines of an error nothing caught and gives status 1, and opening a
// database that cannot be read leaves nothing open and lets the program go on.
#include <gtest/gtest.h>

#include <fstream>

#include "movedb/database_open.h"
#include "movedb/error_boundary.h"
#include "movedb_fixture.h"

namespace kly::movedb::testing {
namespace {

TEST(ErrorBoundary, GuardedWorkAndTheMainBoundary) {
  struct Case {
    const char* name;
    std::function<int()> body;
    int status;            // of run_guarded_main
    std::string printed;   // on standard output
    bool guarded_ok;       // guarded() of the same body
    uint16_t code;
    std::string message;
  } cases[] = {
      {"finishes", [] { return 0; }, 0, "", true, 0, ""},
      {"its own status", [] { return 3; }, 3, "", true, 0, ""},
      {"error with a message", [] () -> int { raise_db_error(0x4007, "MOVES.DBF"); }, 1,
       "Error: Operand expected\nMessage: MOVES.DBF\n", false, 0x4007, "MOVES.DBF"},
      {"error without one", [] () -> int { raise_db_error(7000); }, 1,
       "Error: Unknown exception: 1B58\n", false, 7000, ""},
  };
  engine::Engine table_engine;
  RecordedMessages messages;
  Database db(table_engine, messages);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStdout();
    const int status = run_guarded_main(c.body);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(status, c.status);
    DbError error;
    EXPECT_EQ(guarded(db, [&] { c.body(); }, &error), c.guarded_ok);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.message, c.message);
  }
  EXPECT_EQ(describe({0x4007, "MOVES.DBF"}), "engine error 16391 (Operand expected): MOVES.DBF");
  // The database's own errors with words, whatever the engine calls their codes.
  EXPECT_EQ(describe({7000, ""}), "engine error 7000 (no header row for White)");
  EXPECT_EQ(describe({7003, "GAMES.DBF"}),
            "engine error 7003 (header row for Black unreadable): GAMES.DBF");
  EXPECT_EQ(describe({7004, ""}), "engine error 7004 (Unknown exception: 1B5C)");
}

TEST_F(MoveDbTest, OpeningADamagedDatabaseFailsAndLeavesNothingOpen) {
  open();
  close();
  std::ofstream("GAMES.DBF", std::ios::binary | std::ios::trunc) << "not a table";
  DbError error;
  EXPECT_EQ(open_database(db, game, false, &error), OpenResult::kFailed);
  EXPECT_NE(error.code, 0);
  EXPECT_EQ(db.moves, nullptr);
  EXPECT_EQ(db.notes, nullptr);
  EXPECT_TRUE(close_database(db));
}

}  // namespace
}  // namespace kly::movedb::testing
