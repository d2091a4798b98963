// Finding a position from the move list (Alt-F) in a notebook holding 1. e4 e5 2. Nf3 Nc6 3. Bb5
// and 1. Nf3 Nc6 2. e4 e5, which reaches the position after 2...Nc6 by another order: FEN, both
// notations and a game's text; a line stored as typed, a position stored by another path, one
// not stored (offered for storing when moves were typed), and text that names nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "movedb/change_log.h"
#include "notation/workspace.h"
#include "ui/find_position.h"
#include "ui/move_list_fixture.h"
#include "ui/undo_keys.h"

namespace kly::ui::testing {
namespace {

class FindTest : public ListScreenTest {
 protected:
  void SetUp() override {
    ListScreenTest::SetUp();
    ctx.settings.display_notation = kNotationAlgebraic;
    for (const char* line : {"e4 e5 Nf3 Nc6 Bb5", "Nf3 Nc6 e4 e5"}) {
      FindRequest r;
      std::string error;
      ASSERT_TRUE(read_find_text(line, r, error)) << error;
      for (chess::MoveRecord m : r.line) {
        chess::MoveRecord row{};
        if (!movedb::find_move(db, m, row)) {
          ASSERT_EQ(movedb::ADDAMOVE(db, m), 0);
        }
      }
    }
    start_move_list(ctx, st);
  }
  // The line shown, its moves in algebraic notation.
  std::string line() const {
    std::string out;
    for (int i = 2; i <= kLastEntry && moves[static_cast<size_t>(i)].stored; ++i)
      out += move_name(ctx, moves[static_cast<size_t>(i)]) + " ";
    return out;
  }
};

struct FindCase {
  const char* name;
  const char* text;
  const char* shown;  // the line after the find ("" when it stays as it was)
  size_t paths;       // stored paths listed
  const char* message;  // the message row (its first 40 characters), "" for none
};

TEST_F(FindTest, EachFormOfTextStoredByTheLineTypedByAnotherPathOrNotAtAll) {
  const FindCase cases[] = {
      {"algebraic, stored as typed", "e4 e5 Nf3", "e4 e5 Nf3 ", 1, ""},
      {"descriptive, stored as typed", "1. P-K4 P-K4 2. N-KB3", "e4 e5 Nf3 ", 1, ""},
      {"algebraic, the typed line first of two paths", "Nf3 Nc6 e4 e5", "Nf3 Nc6 e4 e5 ", 2, ""},
      {"algebraic, stored by another path: the shortest, stored first",
       "Nf3 e5 e4 Nc6", "e4 e5 Nf3 Nc6 ", 2, ""},
      {"a game's text, stored by another path",
       "[Event \"x\"] 1. Nf3 {good} e5 (1... d5 2. d4) 2. e4 Nc6! *", "e4 e5 Nf3 Nc6 ", 2, ""},
      {"FEN, stored", "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
       "e4 e5 Nf3 Nc6 ", 2, ""},
      {"FEN of the position before the last move, stored",
       "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2", "e4 e5 Nf3 ", 1, ""},
      {"FEN, not stored", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "", 0,
       "No stored path leads to that position. "},
      {"FEN with a fault", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w - - 0 1", "", 0,
       "Not a position: "},
      {"not a move of its position", "e4 e4", "", 0, "Not a position: move 1 (e4) is not a mov"},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t i = 2; i < moves.size(); ++i) moves[i].stored = 0;  // no line
    start_move_list(ctx, st);
    SETBOARD(ctx, chess::kInitialBoardString, ctx.orientation);
    press(key::kAltF, {c.text, key::kEnter});
    EXPECT_EQ(line(), c.shown);
    EXPECT_EQ(st.paths.size(), c.paths);
    if (c.paths > 0) {
      // The bar on the line's last move.
      EXPECT_EQ(ctx.game.current, 1 + std::count(c.shown, c.shown + std::strlen(c.shown), ' '));
    }
    const std::string row = text(23, 0, 40);
    EXPECT_EQ(row.substr(0, std::strlen(c.message)), c.message);
    if (c.paths > 1) {
      EXPECT_EQ(text(8, 50, 26), "Stored paths here (Alt-N):");
    }
  }
}

TEST_F(FindTest, AltNStepsToTheOtherPathAndTheBoardFollows) {
  press(key::kAltF, {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", key::kEnter});
  const std::string board_after = board();
  EXPECT_EQ(line(), "e4 e5 Nf3 Nc6 ");
  press(key::kAltN);
  EXPECT_EQ(line(), "Nf3 Nc6 e4 e5 ");
  EXPECT_EQ(board(), board_after) << "the same position by the other path";
  EXPECT_EQ(text(10, 50, 1), ">");
  press(key::kAltN);
  EXPECT_EQ(line(), "e4 e5 Nf3 Nc6 ");
  press(key::kDown);  // the bar on 2...Nc6; Down plays the one stored move, 3. Bb5
  EXPECT_EQ(line(), "e4 e5 Nf3 Nc6 Bb5 ");
}

TEST_F(FindTest, ALineNotStoredIsStoredOnYesAndTheStoringIsUndone) {
  press(key::kAltF, {"d4 d5 c4", key::kEnter, kShot, "y"});
  EXPECT_EQ(shot.text(23, 0, 60), "No stored path leads there. Store the 3 moves typed (Y/N) ? ");
  EXPECT_EQ(line(), "d4 d5 c4 ");
  EXPECT_EQ(ctx.game.current, 4);
  EXPECT_EQ(ctx.changes.undoable(), 1u);
  press(key::kAltU);
  EXPECT_EQ(text(23, 0, 40), std::string("Undone: a line of 3 moves stored").append(40, ' ').substr(0, 40));
  EXPECT_EQ(line(), "") << "the moves undone leave the line";
  EXPECT_EQ(ctx.game.current, 1);
  // N: nothing stored.
  press(key::kAltF, {"d4 d5 c4", key::kEnter, "n"});
  EXPECT_EQ(line(), "");
  EXPECT_EQ(stored_first_moves(), 2);
}

}  // namespace
}  // namespace kly::ui::testing
