// Two programs making the same new notebook at once (MAKEDB in both, started together): each
// builds under names of its own, and a finished table takes its name only when the name is free,
// so the one that comes second never replaces the first one's files. Each program ends sanely:
// it opens the notebook (one of the two made it) and stores its move, or it is told the notebook
// is open in the other. Afterwards there is one notebook, whole: it opens without a word of
// mending, its index checks find nothing, it holds its two header rows once each and the move of
// every program that said it stored one, and no building file is left.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "movedb/database_open.h"
#include "movedb/error_boundary.h"
#include "movedb/index_mend.h"
#include "movedb/movedb_fixture.h"
#include "movedb/table_hold.h"

namespace kly::movedb::testing {
namespace {

namespace fs = std::filesystem;

// One program's session: its own engine on the disk.
struct Program {
  Program() : db(table_engine, messages) {
    for (chess::MoveRecord& r : moves) chess::clear_record(r);
    for (chess::MoveRecord& r : alternates) chess::clear_record(r);
    game.moves = moves;
    game.alternates = alternates;
    chess::board_from_string(game.board, chess::kInitialBoardString);
    db.paths = database_paths("GAMES");
  }
  ~Program() { close_database(db); }

  engine::Engine table_engine;
  RecordedMessages messages;
  Database db;
  chess::MoveRecord moves[chess::kMoveListSize];
  chess::MoveRecord alternates[chess::kAlternatesSize];
  chess::GameState game;
};

// What a child tells its parent by its exit status.
enum Ending { kStored = 0, kHeldByTheOther = 1, kFailed = 2 };

// The child's life: waits for the start, makes (or opens) the notebook, stores its move, closes.
int child(int start_fd, const char* from, const char* to) {
  char go = 0;
  if (read(start_fd, &go, 1) != 1) return kFailed;
  Program p;
  DbError error;
  if (open_database(p.db, p.game, true, &error) != OpenResult::kOpen)
    return describe(error).find(held_elsewhere_text("GAMES")) != std::string::npos
               ? kHeldByTheOther
               : kFailed;
  chess::MoveRecord m = move_on(p.game, from, to);
  if (ADDAMOVE(p.db, m) != 0) return kFailed;
  return close_database(p.db) ? kStored : kFailed;
}

TEST(TwoMakers, OneNotebookWholeAndBothProgramsEndSanely) {
  constexpr int kRounds = 25;
  test::TempCwd top;
  int stored_by_one = 0, refused_ones = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const fs::path dir = top.path() / ("round" + std::to_string(round));
    fs::create_directories(dir);
    fs::current_path(dir);
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    const char* const squares[2][2] = {{"e2", "e4"}, {"d2", "d4"}};
    pid_t pids[2];
    for (int i = 0; i < 2; ++i) {
      pids[i] = fork();
      ASSERT_GE(pids[i], 0);
      if (pids[i] == 0) _exit(child(start[0], squares[i][0], squares[i][1]));
    }
    ASSERT_EQ(write(start[1], "gg", 2), 2);
    int endings[2];
    for (int i = 0; i < 2; ++i) {
      int status = 0;
      ASSERT_EQ(waitpid(pids[i], &status, 0), pids[i]);
      ASSERT_TRUE(WIFEXITED(status));
      endings[i] = WEXITSTATUS(status);
      EXPECT_TRUE(endings[i] == kStored || endings[i] == kHeldByTheOther)
          << "program " << i << " ended with " << endings[i];
    }
    close(start[0]);
    close(start[1]);
    EXPECT_TRUE(endings[0] == kStored || endings[1] == kStored) << "neither stored its move";
    if (endings[0] != endings[1]) ++refused_ones;
    if (endings[0] == kStored && endings[1] == kStored) ++stored_by_one;

    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "GAMES.DBF" || name == "GAMES.NDX" || name == "GAMES.TXT" ||
                  name == "GAMES.NTX" || name == "GAMES.NDX.clean" || name == "GAMES.NTX.clean")
          << "left in the folder: " << name;
    }
    for (const auto& [table, index, def] :
         {std::tuple{"GAMES.DBF", "GAMES.NDX", kMovesTable},
          std::tuple{"GAMES.TXT", "GAMES.NTX", kNotesTable}}) {
      const std::vector<std::string> problems = index_problems(table, index, def);
      EXPECT_TRUE(problems.empty()) << index << ": " << problems.front();
    }
    Program after;
    DbError error;
    ASSERT_EQ(open_database(after.db, after.game, false, &error), OpenResult::kOpen)
        << describe(error);
    EXPECT_TRUE(after.messages.notices.empty()) << after.messages.notices.front();
    const std::vector<RowText> rows = table_rows(*after.db.moves, false);
    int whites = 0, blacks = 0, moves = 0;
    for (const RowText& r : rows) {
      if (r.text == header_row('W', r.text.substr(r.text.size() - 5).c_str())) ++whites;
      if (r.text == header_row('B', r.text.substr(r.text.size() - 5).c_str())) ++blacks;
      if (r.text.compare(0, 64, std::string(64, ' ')) != 0) ++moves;
    }
    EXPECT_EQ(whites, 1);
    EXPECT_EQ(blacks, 1);
    EXPECT_EQ(moves, (endings[0] == kStored) + (endings[1] == kStored));
    if (HasFailure()) return;
  }
  std::printf("two makers: %d rounds, %d with both storing, %d with one told it was held\n",
              kRounds, stored_by_one, refused_ones);
}

}  // namespace
}  // namespace kly::movedb::testing
