// The alternate-moves screen, opened from the move list on a real database: the one stored move
// taken at once, typing alternates, the two-column pane with its bar, Space and F10, Alt-D with its
// refusal, the help lines, and the note number of a move kept through the screen.
#include <gtest/gtest.h>

#include <string>

#include "chess/board.h"
#include "movedb/moves_store.h"
#include "movedb/notes_store.h"
#include "ui/alt_moves.h"
#include "ui/move_list_fixture.h"

namespace kly::ui::testing {
namespace {

using AltMovesTest = ListScreenTest;

TEST_F(AltMovesTest, TheOnlyStoredMoveIsTakenAtOnceAtTheEndOfTheLine) {
  play_line({"e4", "e5"});
  reopen();
  press(key::kDown);
  press(key::kDown);  // no key is read: the pane is not shown
  press(key::kDown);
  EXPECT_EQ(ctx.game.current, 3);
  EXPECT_EQ(dn(2), "P-K4      ");
  EXPECT_EQ(dn(3), "P-K4      ");
  EXPECT_EQ(board(), after[3]);
  EXPECT_TRUE(bar_at(1, 0x80));
}

TEST_F(AltMovesTest, TypedAlternatesFillTwoColumnsAndEscMakesTheEntrysMoveAgain) {
  play_line({"e4", "e5"});
  press(key::kUp);
  press(key::kEnter, {key::kDown, "d4", key::kEnter, key::kDown, "c4", key::kEnter, key::kDown,
                      "Nf3", key::kEnter, kShot, key::kEsc});
  EXPECT_EQ(shot.text(0), " Alternate Moves (#1 White)   ");
  // P-K4, stored first, is the main line: "*" before it.
  EXPECT_EQ(shot.text(1), "     *P-K4        P-Q4        ");
  EXPECT_EQ(shot.text(2), "      P-QB4       N-KB3       ");
  EXPECT_EQ(shot.bars(), "2:R ");
  EXPECT_EQ(shot.board[board_index(chess::square_of(6, 3))], 'N');  // the fourth alternate is made
  EXPECT_EQ(shot.board[board_index(chess::square_of(5, 4))], ' ');
  // Esc with another move selected: the entry's own move is made again and the line is cut.
  EXPECT_EQ(ctx.game.current, 2);
  EXPECT_EQ(board(), after[2]);
  EXPECT_EQ(dn(2), "P-K4      ");
  EXPECT_FALSE(entry(3).stored);
  EXPECT_EQ(stored_first_moves(), 4);

  // Listed again in key order (by source and destination square), in algebraic notation.
  press(key::kEnter, {key::kF9, kShot, key::kEsc});
  EXPECT_EQ(shot.text(1), "      c4          d4          ");
  EXPECT_EQ(shot.text(2), "     *e4          Nf3         ");
  EXPECT_EQ(shot.bars(), "1:L ");
}

TEST_F(AltMovesTest, AResultAlternateIsShownByItsWordInBothNotations) {
  play_line({"e4"});
  press(key::kEnter, {key::kDown, "resigns", key::kEnter, key::kF9, kShot, key::kEsc});
  EXPECT_EQ(shot.text(1), "     *e4          RESIGNS     ");
  press(key::kF9);
  press(key::kEnter, {key::kDown, key::kUp, key::kDown, kShot, key::kEsc});
  // In key order the result comes first; the main line is still the move.
  EXPECT_EQ(shot.text(1), "      RESIGNS    *P-K4        ");
  EXPECT_EQ(shot.bars(), "1:R ");
}

TEST_F(AltMovesTest, TitleNamesTheMoveNumberAndSide) {
  play_line({"e4", "e5"});
  press(key::kEnter, {kShot, key::kEnter});
  EXPECT_EQ(shot.text(0, 51, 26), "Alternate Moves (#1 Black)");
  EXPECT_TRUE(entry(3).stored);
}

TEST_F(AltMovesTest, UpAndDownStepThroughTheAlternatesShownMade) {
  play_line({"e4"});
  press(key::kEnter, {key::kDown, "d4", key::kEnter, key::kDown, "c4", key::kEnter, key::kEnter});
  ASSERT_EQ(dn(2), "P-QB4     ");
  press(key::kEnter, {key::kDown, key::kDown, key::kUp, key::kUp, key::kUp, kShot, key::kDown,
                      key::kEnter});
  // The list is c4, d4, e4: down to e4 and back up to c4 (Up on the first alternate does
  // nothing), which is shown made; then Down to d4 and Enter.
  EXPECT_EQ(shot.bars(), "1:L ");
  EXPECT_EQ(shot.board[board_index(chess::square_of(3, 4))], 'P');
  EXPECT_EQ(dn(2), "P-Q4      ");
  EXPECT_EQ(ctx.game.board[chess::square_of(4, 4)], chess::kPawn);
  EXPECT_EQ(ctx.game.board[chess::square_of(3, 4)], chess::kEmpty);
  EXPECT_EQ(ctx.game.board[chess::square_of(3, 2)], chess::kPawn);
}

TEST_F(AltMovesTest, GivingUpANewAlternateKeepsTheSelection) {
  play_line({"e4", "e5"});
  press(key::kUp);
  press(key::kEnter, {key::kDown, key::kEsc, kShot, key::kEnter});  // Down asks; Esc gives up
  EXPECT_EQ(shot.bars(), "1:L ");
  EXPECT_EQ(shot.board, after[2]);
  EXPECT_TRUE(entry(3).stored);  // Enter on the entry's own move: the line stays
  EXPECT_EQ(stored_first_moves(), 1);
}

TEST_F(AltMovesTest, EnterOnAMoveWithNoStoredRowAndNothingTypedStepsBack) {
  play_line({"e4", "e5"});
  // Free Black's move's row behind the screen's back: the position then has no stored move.
  chess::board_from_string(ctx.game.board, entry(3).FRS);
  ASSERT_EQ(movedb::SCANALTS(db, ctx.game), 1);
  ASSERT_EQ(movedb::DELALT(db, ctx.game, 0), 0);
  chess::board_from_string(ctx.game.board, after[3].c_str());

  press(key::kEnter, {kShot, key::kEsc});  // the move prompt comes at once; Esc gives up
  EXPECT_EQ(shot.text(23, 4, 13), "Enter Move : ");
  EXPECT_EQ(shot.board, after[2]);  // the move is shown taken back while the prompt waits
  EXPECT_EQ(ctx.game.current, 2);  // then the screen steps back, the move made again first
  EXPECT_EQ(board(), after[2]);
  EXPECT_FALSE(st.taken_back);
  EXPECT_TRUE(entry(3).stored);
}

TEST_F(AltMovesTest, SpaceThenF10MakesTheAlternateAgainBeforeTurning) {
  play_line({"e4"});
  press(key::kEnter, {key::kSpace, kShot, key::kF10, kShot, key::kEnter});
  EXPECT_EQ(shot.board, after[2]);
  EXPECT_EQ(ctx.orientation, 1);
  EXPECT_EQ(board(), after[2]);
  EXPECT_EQ(text(0, 0, 4), "   H");
}

TEST_F(AltMovesTest, AltDRefusesTheOnlyAlternate) {
  play_line({"e4"});
  press(key::kEnter, {key::kAltD, kShot, key::kEnter});
  EXPECT_EQ(shot.text(23, 0, 49), kOnlyAlternateText);
  EXPECT_EQ(stored_first_moves(), 1);
  EXPECT_EQ(dn(2), "P-K4      ");
  EXPECT_EQ(board(), after[2]);
}

TEST_F(AltMovesTest, AltDWithTwoAlternatesAtTheEndOfTheLineTakesTheOtherAtOnce) {
  play_line({"e4"});
  press(key::kEnter, {key::kDown, "d4", key::kEnter, key::kEsc});
  ASSERT_EQ(stored_first_moves(), 2);
  reopen();
  press(key::kDown);
  press(key::kDown, {key::kAltD});  // d4 comes first in key order and is selected
  EXPECT_EQ(ctx.game.current, 2);
  EXPECT_EQ(dn(2), "P-K4      ");
  EXPECT_EQ(board(), after[2]);
  EXPECT_EQ(stored_first_moves(), 1);
}

TEST_F(AltMovesTest, HelpLinesStayUntilTheScreenEnds) {
  play_line({"e4"});
  press(key::kEnter, {key::kF1, kShot, key::kEnter});
  for (int i = 0; i < 2; ++i) {
    const std::string line = kAltHelpLines[i];
    EXPECT_EQ(shot.text(23 + i, 0, static_cast<int>(line.size())), line);
  }
  EXPECT_EQ(text(23, 0, 80), std::string(80, ' '));
  EXPECT_EQ(text(24, 0, 80), std::string(80, ' '));
}

TEST_F(AltMovesTest, AMoveTypedAgainSelectsItsStoredAlternate) {
  play_line({"e4", "e5"});
  press(key::kUp);
  press(key::kEnter, {key::kDown, "d4", key::kEnter, key::kDown, "e4", key::kEnter, kShot,
                      key::kEnter});
  EXPECT_EQ(shot.text(1), "     *P-K4        P-Q4        ");
  EXPECT_EQ(shot.text(2), std::string(30, ' '));
  EXPECT_EQ(shot.bars(), "1:L ");
  EXPECT_EQ(stored_first_moves(), 2);
  EXPECT_TRUE(entry(3).stored);  // Enter on the entry's own move keeps the line
}

TEST_F(AltMovesTest, ANoteWrittenOnTheEntrysOwnMoveStaysWithTheEntry) {
  play_line({"e4", "e5"});
  press(key::kUp);
  press(key::kEnter, {key::kF8, "Kings pawn", key::kEsc, key::kEnter});
  EXPECT_EQ(std::string(entry(2).NOTENUM), "00001");
  press(key::kDown);
  press(key::kUp);  // the note comes back below the move
  EXPECT_EQ(text(8), "Kings pawn" + std::string(20, ' '));
  press(key::kF8, {kShot, key::kEsc});  // and the editor opens on it, under the same number
  EXPECT_EQ(shot.text(8), "Kings pawn" + std::string(20, ' '));
  EXPECT_EQ(std::string(entry(2).NOTENUM), "00001");
}

}  // namespace
}  // namespace kly::ui::testing
