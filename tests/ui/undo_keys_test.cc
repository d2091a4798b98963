// Undo and redo on the move list (Alt-U, Alt-R) over every kind of change the screens make: a
// move stored, an alternate deleted, a note written and changed, a move made the main line, a
// branch deleted (Alt-B on the alternates screen), and all of them in one session. Undoing every
// change gives back the notebook's moves and notes as they were (and the moves table byte for
// byte where no row was added), redoing them gives the notebook after the changes again, and the
// message rows say what was undone.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "chess/make_move.h"
#include "movedb/movedb_fixture.h"
#include "movedb/notes_store.h"
#include "notation/move_entry.h"
#include "notation/workspace.h"
#include "notation/write_alg.h"
#include "notation/write_desc.h"
#include "ui/move_list_fixture.h"

namespace kly::ui::testing {
namespace {

class NoPainter : public chess::SquarePainter {
 public:
  void draw_square(int, uint8_t) override {}
};

class UndoKeysTest : public ListScreenTest {
 protected:
  // A new notebook `name` holding 1. e4 (noted "king's pawn") e5 2. Nf3 and 1. d4, e4 stored
  // first; the move list on its heading's Black column, in algebraic notation.
  void base(const char* name) {
    movedb::CLOSEDB(db);
    open(name, true);
    ctx.settings.display_notation = kNotationAlgebraic;
    store_line({"e4", "e5", "Nf3"});
    store_line({"d4"});
    chess::MoveRecord e4 = first_move("e4");
    movedb::Note note;
    note.set_line(0, "king's pawn");
    ASSERT_EQ(movedb::SAVENOTE(db, e4, note), 0);
    chess::board_from_string(ctx.game.board, chess::kInitialBoardString);
    ctx.game.side = chess::kWhite;
    start_move_list(ctx, st);
    press(key::kDown);
  }
  void store_line(std::initializer_list<const char*> texts) {
    chess::GameState& g = ctx.game;
    chess::board_from_string(g.board, chess::kInitialBoardString);
    g.side = chess::kWhite;
    g.current = 1;
    for (const char* t : texts) {
      notation::Workspace ws;
      notation::set_typed_text(ws, t);
      ASSERT_EQ(notation::read_move_text(g, ws), notation::EntryVerdict::kAccepted) << t;
      chess::MoveRecord rec;
      chess::clear_record(rec);
      ASSERT_FALSE(notation::fill_move_record(g, ws, rec));
      rec.PM[0] = chess::PIECECHR(g.board[rec.src]);
      rec.PC[0] = chess::PIECECHR(g.board[rec.dst]);
      notation::WRITEDESC(g, ws, rec);
      notation::WRITEALG(g, ws, rec);
      ASSERT_EQ(movedb::ADDAMOVE(db, rec), 0);
      ++g.current;
      moves[static_cast<size_t>(g.current)] = rec;
      NoPainter painter;
      chess::MAKEMOVE(g, painter, moves[static_cast<size_t>(g.current)]);
      g.side = g.side == chess::kWhite ? chess::kBlack : chess::kWhite;
    }
    for (auto& m : moves) m.stored = 0;
    moves[0].stored = moves[1].stored = 1;
  }
  chess::MoveRecord first_move(const char* an) {
    chess::board_from_string(ctx.game.board, chess::kInitialBoardString);
    ctx.game.side = chess::kWhite;
    const int n = movedb::SCANALTS(db, ctx.game);
    for (int i = 0; i < n; ++i)
      if (std::string(alternates[static_cast<size_t>(i)].AN).find(an) == 0) return alternates[static_cast<size_t>(i)];
    ADD_FAILURE() << "no first move " << an;
    return alternates[0];
  }

  // The notebook's live moves (without their note numbers) with the text of each one's note
  // (its lines with text; no note and a blank one read alike), and for each position the order
  // its moves were stored in.
  std::string contents() {
    std::map<std::string, std::string> notes;
    for (const auto& r : movedb::testing::table_rows(*db.notes, true))
      if (r.text[0] != '~' && r.text.compare(0, 5, "00000") != 0 &&
          r.text.find_first_not_of(' ', 8) != std::string::npos)
        notes[r.text.substr(0, 5)] += r.text.substr(6) + "/";
    std::vector<std::string> lines;
    std::map<std::string, std::string> order;
    for (const auto& r : movedb::testing::table_rows(*db.moves, false)) {
      if (r.text[0] == '~' || r.text[0] == ' ') continue;
      const std::string number = r.text.substr(r.text.size() - 5);
      lines.push_back(r.text.substr(0, r.text.size() - 6) + " note " + notes[number]);
      order[r.text.substr(0, 66)] += r.text.substr(66, 5) + " ";
    }
    for (const auto& [key, o] : order) lines.push_back("order " + key + o);
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
  }
  std::string message() const { return text(23, 0, 40); }
  std::string moves_bytes() const { return movedb::testing::bytes_of("U.DBF"); }
};

struct UndoCase {
  const char* name;
  std::vector<Keys> keys;  // on the alternates screen of White's first move (d4 then e4 listed); a
                           // list left with one move takes it at once
  size_t changes;
  const char* first_undone;  // the line the first Alt-U shows
  bool same_bytes;           // no row added: the moves table comes back byte for byte
};

TEST_F(UndoKeysTest, EveryKindOfChangeIsUndoneAndRedone) {
  const UndoCase cases[] = {
      {"a move stored", {key::kDown, key::kDown, "c4", key::kEnter, key::kEsc}, 1,
       "Undone: c4 stored", false},
      {"an alternate with a note deleted", {key::kDown, key::kAltD}, 1,
       "Undone: e4 deleted", true},
      {"a note written", {key::kF8, "queen's pawn", key::kEsc, key::kEsc}, 1,
       "Undone: note of d4 changed", false},
      {"a note changed", {key::kDown, key::kF8, "K", key::kEsc, key::kEsc}, 1,
       "Undone: note of e4 changed", false},
      {"a move made the main line", {"P", key::kEsc}, 1, "Undone: d4 made the main line", true},
      {"a branch deleted", {key::kDown, key::kAltB, "y"}, 1,
       "Undone: e4 deleted with 2 moves below it", true},
      {"all of them",
       {key::kDown, key::kDown, "c4", key::kEnter, key::kF8, "english", key::kEsc, "P", key::kUp,
        key::kAltB, "y", key::kDown, key::kAltD},
       5, "Undone: d4 deleted", false},
  };
  for (const UndoCase& c : cases) {
    SCOPED_TRACE(c.name);
    base("U");
    const std::string before = contents();
    const std::string before_bytes = moves_bytes();
    std::vector<uint16_t> all;
    for (const Keys& k : c.keys) all.insert(all.end(), k.keys.begin(), k.keys.end());
    feed.add(all);
    press(key::kDown);
    const std::string changed = contents();
    ASSERT_NE(changed, before);
    ASSERT_EQ(ctx.changes.undoable(), c.changes);
    for (size_t i = 0; i < c.changes; ++i) {
      press(key::kAltU);
      if (i == 0) {
        EXPECT_EQ(message(), std::string(c.first_undone).append(40, ' ').substr(0, 40));
      }
      EXPECT_EQ(message().substr(0, 8), "Undone: ");
    }
    EXPECT_EQ(contents(), before);
    if (c.same_bytes) {
      EXPECT_EQ(moves_bytes(), before_bytes);
    }
    press(key::kAltU);
    EXPECT_EQ(message().substr(0, 16), "Nothing to undo.");
    for (size_t i = 0; i < c.changes; ++i) {
      press(key::kAltR);
      EXPECT_EQ(message().substr(0, 8), "Redone: ");
    }
    EXPECT_EQ(contents(), changed);
    press(key::kAltR);
    EXPECT_EQ(message().substr(0, 16), "Nothing to redo.");
    for (size_t i = 0; i < c.changes; ++i) press(key::kAltU);
    EXPECT_EQ(contents(), before);
    if (c.same_bytes) {
      EXPECT_EQ(moves_bytes(), before_bytes);
    }
    EXPECT_TRUE(messages.errors.empty());
    movedb::CLOSEDB(db);
    for (const char* f : {"U.DBF", "U.NDX", "U.TXT", "U.NTX"}) std::remove(f);
  }
}

TEST_F(UndoKeysTest, ANewChangeEndsRedoAndAnUndoneMoveOfTheLineEndsTheLine) {
  base("L");
  // c4 typed and taken into the line: the list stands on it.
  press(key::kDown, {key::kDown, key::kDown, "c4", key::kEnter, key::kEnter});
  ASSERT_EQ(ctx.game.current, 2);
  ASSERT_EQ(std::string(moves[2].AN).substr(0, 2), "c4");
  press(key::kAltU);
  EXPECT_EQ(ctx.game.current, 1) << "the bar steps back off the move taken away";
  EXPECT_FALSE(moves[2].stored);
  EXPECT_EQ(text(1, 56, 10), "          ") << "the line ends before it";
  press(key::kAltR);
  EXPECT_EQ(stored_first_moves(), 3);
  press(key::kAltU);
  EXPECT_EQ(stored_first_moves(), 2);
  // A new change: the undone one can no longer be redone.
  press(key::kDown, {key::kDown, key::kAltD});
  EXPECT_EQ(ctx.changes.redoable(), 0u);
  press(key::kAltR);
  EXPECT_EQ(message().substr(0, 16), "Nothing to redo.");
  EXPECT_EQ(stored_first_moves(), 1);
}

TEST_F(UndoKeysTest, TheBranchQuestionSaysWhatGoesAndNoKeepsIt) {
  base("Q");
  const std::string before = contents();
  feed.add(keys({key::kDown, key::kAltB, kShot, "n", key::kEsc}));
  press(key::kDown);
  EXPECT_EQ(shot.text(23, 0, 63), "Delete e4 with the moves below it: 3 moves, 1 notes go (Y/N) ? ");
  EXPECT_EQ(contents(), before);
  EXPECT_EQ(ctx.changes.undoable(), 0u);
}

}  // namespace
}  // namespace kly::ui::testing
