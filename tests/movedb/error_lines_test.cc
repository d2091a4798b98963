// The error lines of the routines when a moves row cannot be read: the table file lost its rows
// behind the open table's back (the index still names them).
#include <gtest/gtest.h>

#include <filesystem>

#include "movedb_fixture.h"

namespace kly::movedb::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(MoveDbTest, ErrorLinesWhenARowCannotBeRead) {
  struct Case {
    const char* name;
    int (*run)(Database& db, chess::GameState& game, chess::MoveRecord& r);
    std::vector<std::string> lines;
  } cases[] = {
      {"ADDAMOVE",
       [](Database& d, chess::GameState&, chess::MoveRecord& r) { return ADDAMOVE(d, r); },
       {"Error #9201 in ADDAMOVE, press any key to continue"}},
      {"SCANALTS",
       [](Database& d, chess::GameState& g, chess::MoveRecord&) { return SCANALTS(d, g); },
       {"Error #8003 in SCANALTS, press any key to continue"}},
      {"DELALT",
       [](Database& d, chess::GameState& g, chess::MoveRecord& r) {
         g.alternates[0] = r;
         return DELALT(d, g, 0);
       },
       {"Error #8101 in SCANALTS, press any key to continue"}},
      {"SAVENOTE of a new note",
       [](Database& d, chess::GameState&, chess::MoveRecord& r) { return SAVENOTE(d, r, Note{}); },
       {"Error #9102, press any key to continue", "Error #9101, press any key to continue"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir.path() / "e");
    fs::create_directory(dir.path() / "e");
    open("e/GAMES");
    chess::MoveRecord r = move_on(game, "e2", "e4");
    ASSERT_EQ(ADDAMOVE(db, r), 0);
    reopen();  // nothing of the table is cached now
    fs::resize_file(dir.path() / "e/GAMES.DBF", 353);
    messages.errors.clear();
    engine::ErrorFrame frame(db.engine, 0);
    int result = 0;
    EXPECT_EQ(frame.run([&] { result = c.run(db, game, r); }), 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(messages.errors, c.lines);
    engine::ErrorFrame closing(db.engine, 0);
    closing.run([&] { CLOSEDB(db); });
  }
}

}  // namespace
}  // namespace kly::movedb::testing
