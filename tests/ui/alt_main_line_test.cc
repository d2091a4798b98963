// The main line on the alternates screen: the move stored first carries the mark "*" in the blank
// cell before its entry, on whichever page it is listed; M selects it; MAINLINE = FIRST opens the
// screen on it; P makes the selected move the main line, which a reopened notebook keeps. A
// position with one stored move shows no mark.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chess/board.h"
#include "movedb/main_line.h"
#include "movedb/moves_store.h"
#include "notation/move_entry.h"
#include "ui/alt_moves.h"
#include "ui/move_list_fixture.h"

namespace kly::ui::testing {
namespace {

// White's twenty first moves in key order (by source square, then destination).
const std::vector<std::string> kFirstMoves = {"a4", "a3", "b4", "b3", "c4", "c3",  "d4",
                                              "d3", "e4", "e3", "f4", "f3", "g4",  "g3",
                                              "h4", "h3", "Na3", "Nc3", "Nf3", "Nh3"};

class AltMainLineTest : public ListScreenTest {
 protected:
  // A new database whose starting position holds `first` and then the first `count` of White's
  // first moves in key order (first stored once), in descriptive notation on the screen; the move
  // list then stands on its heading, where Down opens the alternates of White's first move.
  void stored_first(const std::string& name, const std::string& first, int count) {
    movedb::CLOSEDB(db);
    open(name.c_str(), true);
    ctx.settings.display_notation = kNotationDescriptive;
    std::vector<std::string> order{first};
    for (int i = 0; i < count; ++i)
      if (kFirstMoves[static_cast<size_t>(i)] != first) order.push_back(kFirstMoves[static_cast<size_t>(i)]);
    notation::Workspace ws;
    for (const std::string& text : order) {
      notation::set_typed_text(ws, text.c_str());
      ASSERT_EQ(notation::read_move_text(ctx.game, ws), notation::EntryVerdict::kAccepted) << text;
      chess::MoveRecord rec;
      chess::clear_record(rec);
      ASSERT_FALSE(notation::fill_move_record(ctx.game, ws, rec));
      ASSERT_EQ(movedb::ADDAMOVE(db, rec), 0);
    }
    ASSERT_EQ(stored_first_moves(), static_cast<int>(order.size()));
    press(key::kDown);
  }

  // Where a shot shows the mark: "row:L " or "row:R " for each "*" in the cells before the
  // entries (columns 55 and 67 of the pane rows).
  static std::string marks(const Shot& s) {
    std::string out;
    for (int row = 1; row <= kUpperLastRow; ++row) {
      if (s.text(row, kHiliteLeftColumn, 1) == "*") out += std::to_string(row) + ":L ";
      if (s.text(row, kHiliteRightColumn, 1) == "*") out += std::to_string(row) + ":R ";
    }
    return out;
  }

  // The entries of the pane's rows 1-6 as shown, without the mark's cells.
  static std::string entries(const Shot& s) {
    std::string out;
    for (int row = 1; row <= kUpperLastRow; ++row)
      out += s.text(row, kListColumn(), 11) + s.text(row, kHiliteRightColumn + 1, 12) + "|";
    return out;
  }
  static int kListColumn() { return kHiliteLeftColumn + 1; }
};

// One look at the pane.
struct View {
  std::string page;   // columns 50-52 of row 1
  std::string marks;  // where "*" stands
  std::string bars;   // where the highlight bar stands
  bool operator==(const View&) const = default;
};

std::ostream& operator<<(std::ostream& os, const View& v) {
  return os << "{page '" << v.page << "', marks '" << v.marks << "', bars '" << v.bars << "'}";
}

TEST_F(AltMainLineTest, TheMainLineIsMarkedSelectedOpenedOnAndPromoted) {
  struct Case {
    const char* name;
    const char* first;  // the move stored first: the main line
    int count;
    bool open_on_main_line;       // MAINLINE = FIRST
    std::vector<uint16_t> keys;   // in the screen, with kShot where the pane is looked at
    std::vector<View> views;      // one per kShot
    const char* accepted_dn;      // what the entry holds afterwards, "" for nothing
    const char* main_after;       // the main line's DN afterwards, read from the notebook
  };
  auto downs = [](int n) { return std::vector<uint16_t>(static_cast<size_t>(n), key::kDown); };
  auto seq = [](std::initializer_list<std::vector<uint16_t>> parts) {
    std::vector<uint16_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const uint16_t m = platform::key_word_for_char('m');
  const uint16_t p = platform::key_word_for_char('P');
  const Case cases[] = {
      {"one page: the move stored first is marked, not the first listed", "e4", 7, false,
       seq({{kShot, key::kEsc}}),
       {{"1/1", "4:R ", "1:L "}},  // no page mark: the cells are blank
       "", "P-K4      "},
      {"in the right column", "c3", 20, false, seq({{kShot}, downs(12), {kShot, key::kEsc}}),
       {{"1/2", "3:R ", "1:L "}, {"2/2", "", "1:L "}},
       "", "P-QB3     "},
      {"on page 2, and on no other page", "Nf3", 20, false,
       seq({{kShot}, downs(12), {kShot, key::kEsc}}),
       {{"1/2", "", "1:L "}, {"2/2", "4:L ", "1:L "}},
       "", "N-KB3     "},
      {"M selects the main line on another page, Enter takes it", "Nf3", 20, false,
       seq({{m, kShot, m, kShot, key::kEnter}}),
       {{"2/2", "4:L ", "4:L "}, {"2/2", "4:L ", "4:L "}},
       "N-KB3     ", "N-KB3     "},
      {"M from a later page goes back up to it", "c3", 20, false,
       seq({downs(14), {m, kShot, key::kEnter}}),
       {{"1/2", "3:R ", "3:R "}},
       "P-QB3     ", "P-QB3     "},
      {"MAINLINE = FIRST: the screen opens on the main line", "Nf3", 20, true,
       seq({{kShot, key::kEnter}}),
       {{"2/2", "4:L ", "4:L "}},
       "N-KB3     ", "N-KB3     "},
      {"MAINLINE = FIRST with the main line listed first opens as always", "a4", 20, true,
       seq({{kShot, key::kEsc}}),
       {{"1/2", "1:L ", "1:L "}},
       "", "P-QR4     "},
      {"P makes the selected move the main line; the mark follows it", "e4", 20, false,
       seq({downs(13), {p, kShot, key::kUp, kShot, key::kEsc}}),
       {{"2/2", "1:R ", "1:R "}, {"2/2", "1:R ", "1:L "}},
       "", "P-KN3     "},
      {"P on the main line changes nothing", "e4", 20, false,
       seq({downs(8), {p, kShot, key::kEnter}}),
       {{"1/2", "5:L ", "5:L "}},
       "P-K4      ", "P-K4      "},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ctx.open_on_main_line = c.open_on_main_line;
    stored_first("MAIN" + std::to_string(n++), c.first, c.count);
    std::vector<View> views;
    feed.on_shot = [&] {
      Shot s{screen_text(), inverted_cells(), board(), ctx.game.current};
      std::string page = s.text(1, 50, 3);
      if (page == "   ") page = "1/1";
      views.push_back({page, marks(s), s.bars()});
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
    const std::optional<movedb::StoredRow> main =
        movedb::main_line_row(db, std::string(chess::kInitialBoardString) + "W");
    ASSERT_TRUE(main.has_value());
    EXPECT_EQ(std::string(main->rec.DN), c.main_after);
  }
  ctx.open_on_main_line = false;
}

TEST_F(AltMainLineTest, PromotingSaysSoKeepsTheListAndSurvivesAReopen) {
  stored_first("KEPT", "e4", 3);  // e4 first, then a4, a3, b4: listed a4 a3 / b4 e4
  std::vector<Shot> shots;
  feed.on_shot = [&] { shots.push_back(Shot{screen_text(), inverted_cells(), board(), ctx.game.current}); };
  feed.add({kShot, key::kDown, platform::key_word_for_char('p'), kShot, key::kEsc});
  press(key::kDown);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].text(1), "      P-QR4       P-QR3       ");
  EXPECT_EQ(shots[0].text(2), "      P-QN4      *P-K4        ");
  EXPECT_EQ(marks(shots[0]), "2:R ");
  EXPECT_EQ(marks(shots[1]), "1:R ");
  EXPECT_EQ(entries(shots[0]), entries(shots[1])) << "the list itself is unchanged";
  EXPECT_EQ(shots[1].bars(), "1:R ");
  EXPECT_EQ(shots[1].text(23, 0, 30), "P-QR3 is now the main line.   ");
  // Esc cleared the message rows; the notebook, opened again, keeps the new order.
  EXPECT_EQ(text(23, 0, 30), std::string(30, ' '));
  movedb::CLOSEDB(db);
  open("KEPT", false);
  press(key::kDown);  // to the heading
  shots.clear();
  feed.add({kShot, key::kEsc});
  press(key::kDown);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(marks(shots[0]), "1:R ");
}

TEST_F(AltMainLineTest, OneStoredMoveLooksAsBefore) {
  stored_first("ONE", "e4", 0);
  press(key::kDown);  // the only move is taken at once
  ASSERT_EQ(dn(2), "P-K4      ");
  press(key::kEnter, {kShot, platform::key_word_for_char('m'), platform::key_word_for_char('p'),
                      kShot, key::kEsc});
  EXPECT_EQ(shot.text(1), "      P-K4                    ");
  EXPECT_EQ(shot.text(23, 0, 80), std::string(80, ' '));
  EXPECT_EQ(marks(shot), "");
}

}  // namespace
}  // namespace kly::ui::testing
