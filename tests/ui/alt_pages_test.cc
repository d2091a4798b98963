// The alternates screen with more moves stored than one pane holds: 12 at a time, Down on the last
// of a page shows the next page and Up on the first the page before, a page mark ("2/3") beside
// the list, a move chosen, typed, found again, deleted or given a note on a later page; with 12 or
// fewer stored the pane is the plain list it always was.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "chess/board.h"
#include "movedb/database_files.h"
#include "movedb/moves_store.h"
#include "notation/move_entry.h"
#include "ui/alt_moves.h"
#include "ui/move_list_fixture.h"

namespace kly::ui::testing {
namespace {

// White's twenty first moves in key order (by source square, then destination).
const char* const kFirstMoves[] = {"a4", "a3", "b4", "b3", "c4", "c3", "d4",  "d3",  "e4",  "e3",
                                   "f4", "f3", "g4", "g3", "h4", "h3", "Na3", "Nc3", "Nf3", "Nh3"};
// Result words come before every move in key order (their source square is 0).
const char* const kResults[] = {"checkmate", "stalemate", "draw", "resign", "forfeit"};

class AltPagesTest : public ListScreenTest {
 protected:
  // A new database in which the starting position has `first_moves` of White's first moves (the
  // first in key order) and `results` result words stored, without the notation they were not typed
  // in (the screen's scan writes it).
  void fresh_database(const std::string& name, int first_moves, int results) {
    movedb::CLOSEDB(db);
    open(name.c_str(), true);
    ctx.settings.display_notation = kNotationDescriptive;
    ASSERT_EQ(ctx.game.current, 0);
    const uint8_t side = ctx.game.side;
    ctx.game.side = chess::kWhite;
    notation::Workspace ws;
    for (int i = 0; i < results + first_moves; ++i) {
      const char* text = i < results ? kResults[i] : kFirstMoves[i - results];
      notation::set_typed_text(ws, text);
      ASSERT_EQ(notation::read_move_text(ctx.game, ws), notation::EntryVerdict::kAccepted) << text;
      chess::MoveRecord rec;
      chess::clear_record(rec);
      ASSERT_FALSE(notation::fill_move_record(ctx.game, ws, rec));
      ASSERT_EQ(movedb::ADDAMOVE(db, rec), 0);
    }
    ctx.game.side = side;
    ASSERT_EQ(stored_first_moves(), first_moves + results);
    press(key::kDown);  // to the heading: the next Down opens the alternates of White's first move
  }
  // The keys of n Downs.
  static std::vector<uint16_t> downs(int n) {
    return std::vector<uint16_t>(static_cast<size_t>(n), key::kDown);
  }
};

// What one look at the pane shows: the page mark (columns 50-54 of row 1), the bars, the first
// entry listed and the last row with an entry.
struct PaneView {
  std::string mark;
  std::string bars;
  std::string first_listed;  // columns 56-65 of row 1
  int last_row;              // the last pane row that lists an alternate
  bool operator==(const PaneView&) const = default;
};

std::ostream& operator<<(std::ostream& os, const PaneView& v) {
  return os << "{mark '" << v.mark << "', bars '" << v.bars << "', first '" << v.first_listed
            << "', last row " << v.last_row << "}";
}

TEST_F(AltPagesTest, PagesOfTwelveReachEveryStoredMove) {
  struct Case {
    const char* name;
    int first_moves, results;     // stored before the screen opens
    std::vector<uint16_t> keys;   // in the screen, with kShot where the pane is looked at
    std::vector<PaneView> views;  // one per kShot
    const char* accepted_dn;      // the move the entry holds afterwards, "" for none
    int stored_after;
  };
  auto seq = [](std::initializer_list<std::vector<uint16_t>> parts) {
    std::vector<uint16_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const Case cases[] = {
      {"12 stored: no mark; Down on the twelfth asks for a move, Esc keeps the twelfth",
       12,
       0,
       seq({{kShot}, downs(11), {kShot, key::kDown, key::kEsc, kShot, key::kEnter}}),
       {{"     ", "1:L ", "P-QR4     ", 6},
        {"     ", "6:R ", "P-QR4     ", 6},
        {"     ", "6:R ", "P-QR4     ", 6}},
       "P-KB3     ",
       12},
      {"13 stored: Down on the twelfth shows page 2, Up on its first shows page 1",
       13,
       0,
       seq({{kShot}, downs(12), {kShot, key::kUp, kShot, key::kDown, key::kEnter}}),
       {{"1/2  ", "1:L ", "P-QR4     ", 6},
        {"2/2  ", "1:L ", "P-KN4     ", 1},
        {"1/2  ", "6:R ", "P-QR4     ", 6}},
       "P-KN4     ",
       13},
      {"25 stored: three pages, the last move reached and accepted",
       20,
       5,
       seq({downs(12), {kShot}, downs(12), {kShot, key::kEnter}}),
       {{"2/3  ", "1:L ", "P-Q3      ", 6}, {"3/3  ", "1:L ", "N-KR3     ", 1}},
       "N-KR3     ",
       25},
      {"25 stored: Up from page 3 back to the first move",
       20,
       5,
       seq({downs(24), std::vector<uint16_t>(24, key::kUp), {kShot, key::kUp, kShot, key::kEnter}}),
       {{"1/3  ", "1:L ", "CHECKMATE ", 6}, {"1/3  ", "1:L ", "CHECKMATE ", 6}},
       "CHECKMATE ",
       25},
      {"a move on page 2 is chosen with Enter",
       20,
       0,
       seq({downs(13), {key::kEnter}}),
       {},
       "P-KN3     ",
       20},
      {"12 stored: a move typed after the last is stored and listed on page 2",
       12,
       0,
       seq({downs(12), Keys("g4").keys, {key::kEnter, kShot, key::kEnter}}),
       {{"2/2  ", "1:L ", "P-KN4     ", 1}},
       "P-KN4     ",
       13},
      {"24 stored: Down past the full second page asks; the new move opens page 3",
       20,
       4,
       seq({downs(24), Keys("forfeit").keys, {key::kEnter, kShot, key::kEnter}}),
       {{"3/3  ", "1:L ", "FORFEIT   ", 1}},
       "FORFEIT   ",
       25},
      {"a move typed again is found on its own page",
       20,
       5,
       seq({downs(25), Keys("a4").keys, {key::kEnter, kShot, key::kEnter}}),
       {{"1/3  ", "3:R ", "CHECKMATE ", 6}},
       "P-QR4     ",
       25},
      {"Alt-D on page 2 deletes that move and the list starts again on page 1",
       13,
       0,
       seq({downs(12), {key::kAltD, kShot, key::kEsc}}),
       {{"     ", "1:L ", "P-QR4     ", 6}},
       "",
       12},
      {"F9 on page 2 lists page 2 again in algebraic notation",
       13,
       0,
       seq({downs(12), {key::kF9, kShot, key::kF9, key::kEsc}}),
       {{"2/2  ", "1:L ", "g4        ", 1}},
       "",
       13},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_database("PAGES" + std::to_string(n++), c.first_moves, c.results);
    std::vector<PaneView> views;
    feed.on_shot = [&] {
      int last_row = 0;
      for (int row = 1; row <= 6; ++row)
        if (text(row, kHiliteLeftColumn + 1, 10) != std::string(10, ' ')) last_row = row;
      std::string bars;
      for (int row = 0; row <= 6; ++row) {
        if (bar_at(row, 0)) bars += std::to_string(row) + ":L ";
        if (bar_at(row, 0x80)) bars += std::to_string(row) + ":R ";
      }
      views.push_back({text(1, 50, 5), bars, text(1, 56, 10), last_row});
    };
    feed.add(c.keys);
    press(key::kDown);
    EXPECT_EQ(views, c.views);
    if (*c.accepted_dn) {
      EXPECT_EQ(ctx.game.current, 2);
      EXPECT_EQ(dn(2), c.accepted_dn);
    } else {
      EXPECT_FALSE(entry(2).stored);
    }
    EXPECT_EQ(stored_first_moves(), c.stored_after);
  }
}

// A click on a listed move selects it and a second click takes it, on whichever page is shown:
// the place clicked counts from the first move of that page. A click on a place of the last page
// that lists nothing does nothing.
TEST_F(AltPagesTest, AClickActsOnTheMoveListedWhereItLands) {
  struct Place {
    int row;
    bool right;
  };
  struct Case {
    const char* name;
    int downs;                  // before the first click
    std::vector<Place> clicks;  // each a press of the left button
    std::string mark_after;     // the page mark once the clicks are done but the last
    std::string bars_after;     // the bar then
    const char* accepted_dn;
  };
  // 25 stored: page 1 the five result words and a4-d4, page 2 d3-Nf3, page 3 Nh3 alone.
  const Case cases[] = {
      {"page 1, left column", 0, {{6, false}, {6, false}}, "1/3  ", "6:L ", "P-QB3     "},
      {"page 1, right column", 0, {{4, true}, {4, true}}, "1/3  ", "4:R ", "P-QN4     "},
      {"page 2, left column", 12, {{3, false}, {3, false}}, "2/3  ", "3:L ", "P-KB3     "},
      {"page 2, right column, last row", 12, {{6, true}, {6, true}}, "2/3  ", "6:R ", "N-KB3     "},
      {"page 2, its first move, clicked once", 12, {{1, false}}, "", "", "P-Q3      "},
      {"page 2, the first move after a later one", 15, {{1, false}, {1, false}}, "2/3  ", "1:L ",
       "P-Q3      "},
      {"last page, an empty place and then its one move", 24, {{1, true}, {1, false}}, "3/3  ",
       "1:L ", "N-KR3     "},
      {"last page, a row below its one move", 24, {{5, false}, {1, false}}, "3/3  ", "1:L ",
       "N-KR3     "},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_database("CLICK" + std::to_string(n++), 20, 5);
    std::deque<Place> pending(c.clicks.begin(), c.clicks.end());
    feed.on_click = [&] {
      ASSERT_FALSE(pending.empty());
      const Place p = pending.front();
      pending.pop_front();
      const int col = p.right ? kHiliteRightColumn + 2 : kHiliteLeftColumn + 2;
      pc.mouse.press(1, col * 8 + 4, p.row * 14 + 7);
      pc.mouse.release(1, col * 8 + 4, p.row * 14 + 7);
    };
    std::string mark, bars;
    feed.on_shot = [&] {
      mark = text(1, 50, 5);
      for (int row = 0; row <= 6; ++row) {
        if (bar_at(row, 0)) bars += std::to_string(row) + ":L ";
        if (bar_at(row, 0x80)) bars += std::to_string(row) + ":R ";
      }
    };
    std::vector<uint16_t> steps = downs(c.downs);
    for (size_t i = 0; i < c.clicks.size(); ++i) {
      if (i + 1 == c.clicks.size() && i > 0) steps.push_back(kShot);
      steps.push_back(kClick);
    }
    feed.add(steps);
    press(key::kDown);
    feed.on_click = nullptr;
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(mark, c.mark_after);
    EXPECT_EQ(bars, c.bars_after);
    EXPECT_EQ(ctx.game.current, 2);
    EXPECT_EQ(dn(2), c.accepted_dn);
    EXPECT_EQ(stored_first_moves(), 25);
  }
}

TEST_F(AltPagesTest, AMoveOnALaterPageIsShownMadeWithItsNote) {
  fresh_database("NOTES", 13, 0);
  // On page 2 (g4) a note is written; back on page 1 and forward again, the note is shown below
  // the move, which is made on the board; Enter takes the move with its note.
  feed.add(downs(12));
  feed.add(
      keys({key::kF8, "g4: a flank opening", key::kEsc, key::kUp, key::kDown, kShot, key::kEnter}));
  press(key::kDown);
  EXPECT_EQ(shot.text(8), "g4: a flank opening" + std::string(11, ' '));
  EXPECT_EQ(shot.board[board_index(chess::square_of(7, 4))], 'P');  // g4
  EXPECT_EQ(shot.board[board_index(chess::square_of(7, 2))], ' ');  // g2
  EXPECT_EQ(dn(2), "P-KN4     ");
  EXPECT_STRNE(entry(2).NOTENUM, "00000");
  EXPECT_EQ(text(8), "g4: a flank opening" + std::string(11, ' '));
}

}  // namespace
}  // namespace kly::ui::testing
