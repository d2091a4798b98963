// The move-list screen on a real database: playing moves at the end of the line, stepping back and
// forth across the scrolling boundary, the taken-back state, notation and board turning, result
// entries, replacing a move through Enter, and the last entry of the list.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "chess/board.h"
#include "chess/move_record.h"
#include "ui/move_list_fixture.h"

namespace kly::ui::testing {
namespace {

const std::string kHeadingRow = "      ----------  ----------  ";

// The text SHOWMOVES gives a pane row: number, White's move, Black's move.
std::string pane_row(int number, const std::string& white, const std::string& black) {
  char buf[64];
  std::snprintf(buf, sizeof buf, " %s%-12s%-10s  ",
                number < 10 ? ("  " + std::to_string(number) + "  ").c_str()
                : number < 100 ? (" " + std::to_string(number) + "  ").c_str()
                               : (std::to_string(number) + "  ").c_str(),
                white.c_str(), black.c_str());
  return buf;
}

TEST_F(ListScreenTest, OpeningShowsTheHeadingAndDownReachesTheFirstMove) {
  EXPECT_EQ(ctx.game.current, 0);
  EXPECT_EQ(text(0), kHeadingRow);
  for (int row = 1; row <= 6; ++row) EXPECT_EQ(text(row), pane_row(row, "", "")) << row;
  EXPECT_TRUE(bar_at(0, 0));
  EXPECT_EQ(bars_in_pane(), 1);

  press(key::kDown);  // the Black heading column, with the banner below
  EXPECT_EQ(ctx.game.current, 1);
  EXPECT_TRUE(bar_at(0, 0x80));
  EXPECT_EQ(text(17, 51, 23), "KLY Chess Notebook 1.02");

  press(key::kDown, {key::kEsc});  // the move prompt comes at once; Esc gives up
  EXPECT_EQ(ctx.game.current, 1);
  EXPECT_FALSE(entry(2).stored);
  EXPECT_EQ(board(), chess::kInitialBoardString);
  EXPECT_TRUE(bar_at(0, 0x80));

  play("e4");
  EXPECT_EQ(ctx.game.current, 2);
  EXPECT_EQ(dn(2), "P-K4      ");
  EXPECT_EQ(std::string(entry(2).AN), "e4    ");
  EXPECT_EQ(text(1), pane_row(1, "P-K4", ""));
  EXPECT_TRUE(bar_at(1, 0));
  EXPECT_EQ(bars_in_pane(), 1);
  EXPECT_EQ(ctx.game.board[chess::square_of(5, 4)], chess::kPawn);
  EXPECT_EQ(ctx.game.board[chess::square_of(5, 2)], chess::kEmpty);
}

TEST_F(ListScreenTest, SteppingAcrossTheScrollingBoundaryBringsTheHeadingBack) {
  play_line({"e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6", "O-O", "Be7", "Re1", "b5", "Bb3",
             "d6", "c3", "O-O", "h3", "Nb8", "d4"});
  ASSERT_EQ(ctx.game.current, 20);  // moves 1-9 and White's 10th
  EXPECT_EQ(st.first_shown, 8);
  EXPECT_EQ(text(6), pane_row(10, "P-Q4", ""));

  while (ctx.game.current > 0) {
    press(key::kUp);
    SCOPED_TRACE("entry " + std::to_string(ctx.game.current));
    const int shown = ctx.game.current < 1 ? 1 : ctx.game.current;
    EXPECT_EQ(board(), after[shown]);
    EXPECT_EQ(bars_in_pane(), 1);
    if (ctx.game.current == 2) {
      EXPECT_EQ(text(0), pane_row(1, "P-K4", "P-K4"));
      EXPECT_TRUE(bar_at(0, 0));
    }
    if (ctx.game.current == 1) {
      EXPECT_EQ(text(0), kHeadingRow);
      EXPECT_TRUE(bar_at(0, 0x80));
    }
  }
  while (ctx.game.current < 20) {
    press(key::kDown);
    SCOPED_TRACE("entry " + std::to_string(ctx.game.current));
    EXPECT_EQ(board(), after[ctx.game.current]);
    EXPECT_EQ(bars_in_pane(), 1);
    if (ctx.game.current == 13) {
      EXPECT_EQ(text(0), kHeadingRow);
    }
    if (ctx.game.current == 14) {
      EXPECT_EQ(text(0), pane_row(1, "P-K4", "P-K4"));
      EXPECT_TRUE(bar_at(6, 0));
    }
  }
}

TEST_F(ListScreenTest, SpaceShowsTheMoveTakenBackAndUpMakesItAgainFirst) {
  play_line({"e4", "e5", "Nf3"});
  press(key::kSpace);
  EXPECT_EQ(board(), after[3]);
  EXPECT_TRUE(st.taken_back);
  press(key::kSpace);
  EXPECT_EQ(board(), after[4]);
  EXPECT_FALSE(st.taken_back);
  press(key::kSpace);
  press(key::kUp);
  EXPECT_EQ(ctx.game.current, 3);
  EXPECT_EQ(board(), after[3]);
  EXPECT_FALSE(st.taken_back);

  // Space, Enter and F8 do nothing on a header row.
  press(key::kUp);
  press(key::kUp);
  ASSERT_EQ(ctx.game.current, 1);
  for (uint16_t k : {key::kSpace, key::kEnter, key::kF8}) press(k);
  EXPECT_EQ(board(), chess::kInitialBoardString);
  EXPECT_EQ(ctx.game.current, 1);
}

TEST_F(ListScreenTest, F9SwitchesTheNotationAndBackWithTheBarInPlace) {
  play_line({"e4", "e5"});
  const std::string before = board();
  press(key::kF9);
  EXPECT_EQ(ctx.settings.display_notation, kNotationAlgebraic);
  EXPECT_EQ(text(1), pane_row(1, "e4", "e5"));
  EXPECT_TRUE(bar_at(1, 0x80));
  EXPECT_EQ(bars_in_pane(), 1);
  press(key::kF9);
  EXPECT_EQ(ctx.settings.display_notation, kNotationDescriptive);
  EXPECT_EQ(text(1), pane_row(1, "P-K4", "P-K4"));
  EXPECT_TRUE(bar_at(1, 0x80));
  EXPECT_EQ(board(), before);
}

TEST_F(ListScreenTest, F10TurnsTheBoardWithTheMoveMade) {
  play_line({"e4"});
  press(key::kSpace);
  press(key::kF10);
  EXPECT_EQ(ctx.orientation, 1);
  EXPECT_FALSE(st.taken_back);
  EXPECT_EQ(board(), after[2]);
  EXPECT_EQ(text(0, 0, 4), "   H");  // the file letters read H to A
  press(key::kF10);
  EXPECT_EQ(ctx.orientation, 0);
  EXPECT_EQ(text(0, 0, 4), "   A");
}

TEST_F(ListScreenTest, AResultEntryEndsTheLineInBothNotations) {
  // A result entry is shown by its word in either notation; Down and Space do nothing on it.
  auto expect_pane_row = [&](int row, const std::string& descriptive, const std::string& algebraic) {
    for (uint8_t notation : {kNotationDescriptive, kNotationAlgebraic}) {
      ctx.settings.display_notation = notation;
      SHOWMOVES(ctx, st);
      EXPECT_EQ(text(row), notation == kNotationDescriptive ? descriptive : algebraic);
    }
    ctx.settings.display_notation = kNotationDescriptive;
    SHOWMOVES(ctx, st);
    HILITE(ctx, ctx.game.side, st.hilite_row);
  };
  auto expect_stuck = [&](int current) {
    const std::string before = board();
    press(key::kDown);   // no prompt, no step
    press(key::kSpace);  // a result is never taken back
    EXPECT_EQ(ctx.game.current, current);
    EXPECT_EQ(board(), before);
  };

  play_line({"e4", "e5", "draw"});
  EXPECT_EQ(dn(4), "DRAW      ");
  expect_pane_row(2, pane_row(2, "DRAW", ""), pane_row(2, "DRAW", ""));
  expect_stuck(4);

  // Black's first move replaced by a resignation: Enter on it, a new alternate, Enter.
  press(key::kUp);
  press(key::kEnter, {key::kDown, "resigns", key::kEnter, key::kEnter});
  EXPECT_EQ(dn(3), "RESIGNS   ");
  EXPECT_FALSE(entry(4).stored);
  expect_pane_row(1, pane_row(1, "P-K4", "RESIGNS"), pane_row(1, "e4", "RESIGNS"));
  expect_stuck(3);
}

TEST_F(ListScreenTest, EnterKeepsTheLineForTheSameMoveAndCutsItForAnother) {
  play_line({"e4", "e5", "Nf3"});
  press(key::kUp);
  ASSERT_EQ(ctx.game.current, 3);

  press(key::kEnter, {key::kEnter});  // the stored move itself: the line stays
  EXPECT_TRUE(entry(4).stored);
  EXPECT_EQ(dn(3), "P-K4      ");
  EXPECT_EQ(board(), after[3]);
  EXPECT_FALSE(st.taken_back);
  EXPECT_EQ(text(2), pane_row(2, "N-KB3", ""));
  EXPECT_TRUE(bar_at(1, 0x80));

  press(key::kEnter, {key::kDown, "c5", key::kEnter, key::kEnter});  // another move: cut after it
  EXPECT_EQ(dn(3), "P-QB4     ");
  EXPECT_FALSE(entry(4).stored);
  EXPECT_EQ(text(2), pane_row(2, "", ""));
  EXPECT_EQ(ctx.game.board[chess::square_of(3, 5)], chess::kBlack | chess::kPawn);
  EXPECT_EQ(ctx.game.board[chess::square_of(5, 5)], chess::kEmpty);

  // Esc after browsing to the other stored move (e5) makes the entry's own move again.
  play("Nf3");
  press(key::kUp);
  press(key::kEnter, {key::kDown, key::kEsc});
  EXPECT_EQ(dn(3), "P-QB4     ");
  EXPECT_FALSE(entry(4).stored);
  EXPECT_EQ(ctx.game.board[chess::square_of(3, 5)], chess::kBlack | chess::kPawn);
  EXPECT_EQ(ctx.game.board[chess::square_of(5, 7)], chess::kBlack | chess::kPawn);
}

TEST_F(ListScreenTest, HelpLinesAndLeavingWithTheMoveMadeAgain) {
  play_line({"e4"});
  press(key::kF1);
  const std::string first = kListHelpLines[0];
  EXPECT_EQ(text(23, 0, static_cast<int>(first.size())), first);
  EXPECT_EQ(pc.video.cell(23, 2).ch, 25);  // the arrows
  EXPECT_EQ(pc.video.cell(23, 4).ch, 24);
  const std::string second = kListHelpLines[1];
  EXPECT_EQ(text(24, 0, static_cast<int>(second.size())), second);
  EXPECT_EQ(pc.video.cell(23, 0).colour, ctx.settings.messages);
  press(key::kSpace);
  EXPECT_FALSE(press(key::kEsc));
  EXPECT_FALSE(st.taken_back);
  EXPECT_EQ(board(), after[2]);
}

// A line of 198 knight moves fills every entry; entry 199 (Black's 99th move) is the last.
TEST_F(ListScreenTest, EntryOneHundredNinetyNineIsTheLast) {
  const int hops[4][2] = {{97, 76}, {27, 46}, {76, 97}, {46, 27}};  // Ng1-f3 Ng8-f6 back again
  for (int i = 2; i < chess::kMoveListSize; ++i) {
    chess::MoveRecord& r = moves[i];
    chess::clear_record(r);
    r.src = static_cast<uint8_t>(hops[(i - 2) % 4][0]);
    r.dst = static_cast<uint8_t>(hops[(i - 2) % 4][1]);
    chess::encode_record(r);
    chess::set_field(r.DN, 10, "N-B3");
    r.stored = 1;
  }
  for (int i = 0; i < 199; ++i) press(key::kDown);
  ASSERT_EQ(ctx.game.current, 199);
  press(key::kDown);
  EXPECT_EQ(ctx.game.current, 199);
  EXPECT_EQ(st.first_shown, 186);
  EXPECT_TRUE(bar_at(6, 0x80));
  EXPECT_EQ(text(6, 51, 5), " 99  ");
  EXPECT_EQ(text(0, 51, 5), " 93  ");
  EXPECT_EQ(ctx.game.board[76], chess::kKnight);
  EXPECT_EQ(ctx.game.board[46], chess::kBlack | chess::kKnight);
  for (int i = 0; i < 199; ++i) press(key::kUp);
  EXPECT_EQ(ctx.game.current, 0);
  EXPECT_EQ(board(), chess::kInitialBoardString);
  EXPECT_EQ(text(0), kHeadingRow);
}

}  // namespace
}  // namespace kly::ui::testing
