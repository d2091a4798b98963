// The repertoire drill on a small repertoire of White's: a main line with a side line of Black's
// (1.e4 e5 2.Nf3 Nc6 3.Bb5, 1.e4 c5 2.Nf3 d6 3.d4), a side line of White's (2.Nc3 after 1.e4
// e5) and two first moves that transpose (1.d4 e6 2.c4 d5 3.Nc3 and 1.c4 e6 2.d4 d5 3.Nc3,
// 2.d4 carrying a note). A key script answers right, with side lines and wrongly; the test looks
// at what each answer shows (the expected move framed with its note), the order the lines come
// in, the cards the training table keeps (the transposition one card), the summary, and, with
// the clock a day on, the cards that have fallen due.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "chess/make_move.h"
#include "movedb/error_boundary.h"
#include "movedb/notes_store.h"
#include "movedb/review_schedule.h"
#include "movedb/stored_positions.h"
#include "movedb/training_cards.h"
#include "notation/move_entry.h"
#include "support/faulty_file_system.h"
#include "ui/board_pick.h"
#include "ui/drill.h"
#include "ui/move_list_fixture.h"

namespace kly::ui::testing {
namespace {

class NoPainter : public chess::SquarePainter {
 public:
  void draw_square(int, uint8_t) override {}
};

class DrillTest : public ListScreenTest {
 protected:
  // Plays the moves from the start position on a board of its own; stores each (the first of
  // a position stored first is its main line) unless store is false. The note, when given, goes
  // on the last move. Returns the position key after them for the side to move.
  std::string line(std::initializer_list<const char*> texts, bool store = true,
                   const char* note_text = nullptr) {
    chess::MoveRecord list[chess::kMoveListSize];
    chess::GameState g;
    g.moves = list;
    g.alternates = alternates.data();
    chess::board_from_string(g.board, chess::kInitialBoardString);
    g.side = chess::kWhite;
    NoPainter none;
    notation::Workspace ws;
    size_t n = 0;
    for (const char* text : texts) {
      notation::set_typed_text(ws, text);
      EXPECT_EQ(notation::read_move_text(g, ws), notation::EntryVerdict::kAccepted) << text;
      chess::MoveRecord rec;
      chess::clear_record(rec);
      EXPECT_FALSE(notation::fill_move_record(g, ws, rec));
      if (store) {
        EXPECT_EQ(movedb::ADDAMOVE(db, rec), 0);
        if (note_text != nullptr && ++n == texts.size()) {
          movedb::Note note;
          note.set_line(0, note_text);
          EXPECT_EQ(movedb::SAVENOTE(db, rec, note), 0);
        }
      }
      chess::MAKEMOVE(g, none, rec);
      g.side = g.side == chess::kWhite ? chess::kBlack : chess::kWhite;
    }
    return movedb::position_key(g.board, g.side);
  }

  void repertoire() {
    line({"e4", "e5", "Nf3", "Nc6", "Bb5"});
    line({"e4", "c5", "Nf3", "d6", "d4"});
    line({"e4", "e5", "Nc3"});
    line({"d4", "e6", "c4", "d5", "Nc3"});
    line({"c4", "e6"});
    line({"c4", "e6", "d4"}, true, "Into the Queen's Gambit");
    line({"c4", "e6", "d4", "d5", "Nc3"});
  }

  std::vector<movedb::Card> cards() {
    std::vector<movedb::Card> all;
    movedb::TrainingCards t(db);
    movedb::DbError error;
    EXPECT_TRUE(movedb::guarded(db, [&] {
      t.open();
      all = t.all();
      t.close();
    }, &error)) << movedb::describe(error);
    return all;
  }
  std::optional<movedb::Card> card(const std::string& key) {
    for (const movedb::Card& c : cards())
      if (c.key == key) return c;
    return std::nullopt;
  }

  static std::string date(int32_t d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d / 10000, d / 100 % 100, d % 100);
    return text;
  }
  std::string row(int r) const {
    std::string s = text(r, 0, 80);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  // Whether the square shows the frame: the pixel at its top-left corner in the frame colour.
  bool framed(const char* name) const {
    const int square = chess::square_of(name[0] - 'a' + 1, name[1] - '0');
    const SquareOrigin o = square_origin(square, ctx.orientation);
    return pc.ega.pixel(o.x + 1, o.y + 1) == pick_frame_colour(ctx.settings);
  }
};

TEST_F(DrillTest, AnswersLinesCardsAndTheSummary) {
  repertoire();
  ctx.settings.display_notation = kNotationAlgebraic;
  const int32_t today = movedb::today_date(table_engine);

  // What the screen shows at three moments.
  std::vector<std::string> seen;
  feed.on_shot = [&] {
    std::string s = "pane1:" + text(1, 50, 30) + "|pane2:" + text(2, 50, 30) +
                    "|feedback:" + text(19, 50, 30) + "|note:" + text(8, 50, 30) +
                    "|framed:" + (framed("d2") ? "d2" : "") + (framed("d4") ? "d4" : "") +
                    (framed("e2") ? "e2" : "");
    seen.push_back(s);
  };
  const uint16_t w = platform::key_word_for_char('w');
  press(key::kAltT, {
      w,
      // Line 1: the main line, right three times.
      "e4", key::kEnter, "Nf3", key::kEnter, "Bb5", key::kEnter,
      // Line 2: 1.d4 is a side line; then right twice, the transposition's card the second time.
      "d4", key::kEnter, kShot, "c4", key::kEnter, "Nc3", key::kEnter,
      // Line 3: 1.c4 a side line, 2.Nf3 wrong (2.d4 expected, shown with its note), a key, 3.Nc3.
      "c4", key::kEnter, "Nf3", key::kEnter, kShot, key::kSpace, "Nc3", key::kEnter,
      // Line 4: Black's side line comes now, its cards being new and the main line's not due.
      "e4", key::kEnter, kShot, "Nf3", key::kEnter, "d4", key::kEnter,
      // Line 5: Esc at the first question ends the session.
      key::kEsc});
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NE(seen[0].find("feedback:Side line; main line e4"), std::string::npos) << seen[0];
  EXPECT_NE(seen[0].find("pane1:   1  d4          e6"), std::string::npos) << seen[0];
  EXPECT_NE(seen[1].find("feedback:Wrong: Nf3; it is d4"), std::string::npos) << seen[1];
  EXPECT_NE(seen[1].find("note:Into the Queen's Gambit"), std::string::npos) << seen[1];
  EXPECT_EQ(seen[1].rfind("framed:d2d4"), seen[1].size() - 11) << seen[1];
  EXPECT_NE(seen[1].find("pane2:   2  d4"), std::string::npos) << "the drill goes on from 2.d4";
  EXPECT_NE(seen[2].find("pane1:   1  e4          c5"), std::string::npos) << seen[2];
  EXPECT_NE(seen[2].find("feedback:Right: e4"), std::string::npos) << seen[2];

  EXPECT_EQ(row(23), "Training: 12 moves asked, 9 right at the first try");
  EXPECT_EQ(row(24), "0 cards due now; the next falls due on " + date(movedb::add_days(today, 1)));
  EXPECT_TRUE(messages.errors.empty());

  // Eight cards; the transposition's one card was answered right twice.
  const std::vector<movedb::Card> all = cards();
  EXPECT_EQ(all.size(), 8u);
  const std::optional<movedb::Card> transposed = card(line({"d4", "e6", "c4", "d5"}, false));
  ASSERT_TRUE(transposed.has_value());
  EXPECT_EQ(transposed->schedule.reps, 2);
  EXPECT_EQ(transposed->schedule.interval, 6);
  EXPECT_EQ(card(line({"c4", "e6", "d4", "d5"}, false))->key, transposed->key);
  // The first move: right, side line, side line, right: 1, 6, 15 (6 x 2.46), 35 (15 x 2.32).
  const std::optional<movedb::Card> first = card(line({}, false));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->schedule.interval, 35);
  EXPECT_EQ(first->schedule.due, movedb::add_days(today, 35));
  // The wrong answer lapsed.
  const std::optional<movedb::Card> lapsed = card(line({"c4", "e6"}, false));
  ASSERT_TRUE(lapsed.has_value());
  EXPECT_EQ(lapsed->schedule.lapses, 1);
  EXPECT_EQ(lapsed->schedule.reps, 0);

  // A day later six cards are due (every card answered once right, or wrongly).
  movedb::CLOSEDB(db);
  test::FaultyFileSystem clock;
  clock.move_clock(24 * 60 * 60);
  table_engine.use_files(&clock);
  open("GAME", false);
  press(key::kAltT, {w, key::kEsc});
  EXPECT_EQ(row(23), "Training: 0 moves asked, 0 right at the first try");
  EXPECT_EQ(row(24), "6 cards due now; the next falls due on " + date(movedb::add_days(today, 6)));
  movedb::CLOSEDB(db);
  table_engine.use_files(nullptr);
  open("GAME", false);
}

TEST_F(DrillTest, EscAtTheQuestionLeavesAndDeletedMovesAreNotAsked) {
  repertoire();
  press(key::kAltT, {key::kEsc});
  EXPECT_EQ(row(23), "");
  EXPECT_TRUE(cards().empty()) << "nothing asked, nothing written";

  // Black's side: the program opens 1.e4 (the main line), Black is asked 1...e5.
  const uint16_t b = platform::key_word_for_char('b');
  ctx.settings.display_notation = kNotationAlgebraic;
  press(key::kAltT, {b, kShot, "e5", key::kEnter, key::kEsc});
  EXPECT_EQ(row(23), "Training: 1 move asked, 1 right at the first try");
  EXPECT_EQ(cards().size(), 1u);

  // With 1...e5 deleted, its card is renewed for the new main line, 1...c5, when next met. The
  // move list stands where the drill stopped, at Black's second move (1.e4 e5 2.Nf3); two
  // steps back it stands on 1.e4.
  EXPECT_EQ(ctx.game.current, 4);
  press(key::kUp);
  press(key::kUp);
  ASSERT_EQ(ctx.game.current, 2);
  const chess::Board shown = ctx.game.board;
  const std::string after_e4 = line({"e4"}, false);
  EXPECT_EQ(after_e4, movedb::position_key(shown, chess::kBlack));
  ctx.game.side = chess::kBlack;  // SCANALTS lists the moves of the side to move
  const int n = movedb::SCANALTS(db, ctx.game);
  ASSERT_EQ(n, 2);
  const int e5 = std::string(alternates[0].AN).rfind("e5", 0) == 0 ? 0 : 1;
  ASSERT_EQ(movedb::DELALT(db, ctx.game, e5), 0);
  ctx.game.side = chess::kWhite;  // the move list's side flag on White's entry 2
  press(key::kAltT, {b, "c5", key::kEnter, key::kEsc});
  EXPECT_EQ(row(23), "Training: 1 move asked, 1 right at the first try");
  const std::optional<movedb::Card> renewed = card(after_e4);
  ASSERT_TRUE(renewed.has_value());
  EXPECT_EQ(renewed->schedule.reps, 1);
  EXPECT_EQ(renewed->dst, chess::square_of(3, 5)) << "the card expects 1...c5 now";
}

}  // namespace
}  // namespace kly::ui::testing
