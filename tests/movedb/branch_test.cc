// Branches and their undo: the moves below a move that no other stored path reaches
// (transpositions into the branch kept, the position the move is played from and the start kept),
// freed the deepest first; and the change log storing them again, each freed row back in its own
// row, so that the moves table is the same byte for byte.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chess/make_move.h"
#include "movedb/branch.h"
#include "movedb/change_log.h"
#include "movedb/movedb_fixture.h"
#include "notation/move_entry.h"
#include "notation/workspace.h"

namespace kly::movedb::testing {
namespace {

class NoPainter : public chess::SquarePainter {
 public:
  void draw_square(int, uint8_t) override {}
};

using Lines = std::vector<std::vector<const char*>>;
using At = std::pair<size_t, size_t>;  // line, move of the line

class BranchTest : public MoveDbTest {
 protected:
  void SetUp() override { open(); }

  // Stores each line from the start (moves stored already keep their rows), in order; stored[l][m]
  // is the record of move m of line l.
  void store(const Lines& lines) {
    for (const auto& line : lines) {
      chess::board_from_string(game.board, chess::kInitialBoardString);
      game.side = chess::kWhite;
      auto& records = stored.emplace_back();
      for (size_t i = 0; i < line.size(); ++i) {
        notation::Workspace ws;
        notation::set_typed_text(ws, line[i]);
        ASSERT_EQ(notation::read_move_text(game, ws), notation::EntryVerdict::kAccepted) << line[i];
        chess::MoveRecord rec;
        chess::clear_record(rec);
        ASSERT_FALSE(notation::fill_move_record(game, ws, rec));
        ASSERT_EQ(ADDAMOVE(db, rec), 0);
        records.push_back(rec);
        game.current = static_cast<int16_t>(i + 2);
        moves[game.current] = rec;
        NoPainter painter;
        chess::MAKEMOVE(game, painter, moves[game.current]);
        game.side = game.side == chess::kWhite ? chess::kBlack : chess::kWhite;
      }
    }
  }
  bool is_stored(const chess::MoveRecord& rec) {
    chess::MoveRecord row{};
    return find_move(db, rec, row);
  }
  std::vector<std::vector<chess::MoveRecord>> stored;
};

struct BranchCase {
  const char* name;
  Lines lines;
  At deleted_from;
  std::vector<At> gone;  // every move of the lines that goes (the one deleted from included)
};

TEST_F(BranchTest, TheBranchIsWhatNoOtherPathReachesAndItsUndoGivesBackTheSameBytes) {
  const BranchCase cases[] = {
      {"a last move", {{"e4", "e5", "Nf3"}}, {0, 2}, {{0, 2}}},
      {"a line and its side lines",
       {{"e4", "e5", "Nf3", "Nc6"}, {"e4", "c5"}, {"d4", "d5"}},
       {0, 0},
       {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 1}}},
      {"a transposition into the branch is kept with what follows it",
       {{"e4", "e5", "Nf3", "Nc6", "Bb5"}, {"Nf3", "Nc6", "e4", "e5"}},
       {0, 0},
       {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
      {"deleting the transposing move keeps the shared part",
       {{"e4", "e5", "Nf3", "Nc6", "Bb5"}, {"Nf3", "Nc6", "e4", "e5"}},
       {1, 0},
       {{1, 0}, {1, 1}, {1, 2}, {1, 3}}},
      {"a branch back to the position it is played from keeps that position",
       {{"Nf3", "Nf6", "Ng1", "Ng8", "e4"}, {"d4"}},
       {0, 0},
       {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
  };
  for (const BranchCase& c : cases) {
    SCOPED_TRACE(c.name);
    close();
    for (const char* f : {"GAMES.DBF", "GAMES.NDX", "GAMES.TXT", "GAMES.NTX"}) std::remove(f);
    stored.clear();
    open();
    store(c.lines);
    const std::string before = bytes_of("GAMES.DBF");
    const chess::MoveRecord& from = stored[c.deleted_from.first][c.deleted_from.second];
    const Branch branch = branch_of(db, from);
    std::set<std::string> gone_keys;
    for (const At& at : c.gone) {
      char key[70];
      move_key(stored[at.first][at.second], key);
      gone_keys.insert(key);
    }
    EXPECT_EQ(branch.moves.size(), gone_keys.size());
    ASSERT_EQ(delete_branch(db, branch), 0);
    for (const auto& line : stored) {
      for (const chess::MoveRecord& rec : line) {
        char key[70];
        move_key(rec, key);
        EXPECT_EQ(is_stored(rec), gone_keys.count(key) == 0) << rec.SRC << "-" << rec.DST;
      }
    }

    ChangeLog log;
    Change change;
    change.what = "branch";
    change.freed.assign(branch.moves.rbegin(), branch.moves.rend());
    log.record(change);
    EXPECT_EQ(log.undo(db), "Undone: branch");
    EXPECT_EQ(bytes_of("GAMES.DBF"), before) << "every freed row back in its own row";
    EXPECT_EQ(log.redo(db), "Redone: branch");
    for (const auto& line : stored)
      for (const chess::MoveRecord& rec : line) {
        char key[70];
        move_key(rec, key);
        EXPECT_EQ(is_stored(rec), gone_keys.count(key) == 0);
      }
    EXPECT_EQ(log.undo(db), "Undone: branch");
    EXPECT_EQ(bytes_of("GAMES.DBF"), before);
    EXPECT_TRUE(messages.errors.empty());
  }
}

TEST_F(BranchTest, NotesOfTheBranchAreCountedAndComeBackWithTheirMoves) {
  store({{"e4", "e5", "Nf3"}, {"d4"}});
  note.set_line(0, "the open game");
  chess::MoveRecord e5 = stored[0][1];
  ASSERT_EQ(SAVENOTE(db, e5, note), 0);
  chess::MoveRecord nf3 = stored[0][2];
  Note blank;
  ASSERT_EQ(SAVENOTE(db, nf3, blank), 0);  // a number, but no text: not counted
  const Branch branch = branch_of(db, stored[0][0]);
  EXPECT_EQ(branch.moves.size(), 3u);
  EXPECT_EQ(branch.notes, 1);
  ASSERT_EQ(delete_branch(db, branch), 0);
  ChangeLog log;
  log.record({"branch", {}, {branch.moves.rbegin(), branch.moves.rend()}, {}, {}});
  EXPECT_EQ(log.undo(db), "Undone: branch");
  chess::MoveRecord row{};
  ASSERT_TRUE(find_move(db, e5, row));
  Note loaded;
  EXPECT_EQ(LOADNOTE(db, row, loaded), 1);
  EXPECT_EQ(loaded.line(0).substr(0, 13), "the open game");
}

TEST_F(BranchTest, AFreedRowTakenByAnotherMoveIsStoredElsewhereAndNothingIsStoredTwice) {
  store({{"e4"}, {"d4"}});
  const chess::MoveRecord e4 = stored[0][0];
  ASSERT_EQ(free_move(db, e4), 0);
  store({{"c4"}});  // takes the free row e4 left
  ASSERT_EQ(restore_move(db, e4), 0);
  EXPECT_TRUE(is_stored(e4));
  EXPECT_TRUE(is_stored(stored[2][0]));
  const size_t rows = moves_rows().size();
  ASSERT_EQ(restore_move(db, e4), 0);  // stored already: nothing changes
  EXPECT_EQ(moves_rows().size(), rows);
  EXPECT_TRUE(messages.errors.empty());
}

}  // namespace
}  // namespace kly::movedb::testing
