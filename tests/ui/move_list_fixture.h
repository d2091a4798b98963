// Test vocabulary for the screens that work on an open database: a fresh database in a temporary
// directory opened through the real name prompt, keys fed to the keyboard before a screen asks for
// them (once they run out the keyboard answers Esc, as when the program is ended), the move list
// driven key by key, and the screen read back as text.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/move_record.h"
#include "engine/engine.h"
#include "movedb/database.h"
#include "movedb/database_files.h"
#include "movedb/moves_store.h"
#include "platform/pc/bios_keyboard.h"
#include "platform/pc/pc.h"
#include "support/temp_cwd.h"
#include "ui/board_picture.h"
#include "ui/move_list.h"
#include "ui/screen.h"
#include "ui/select_db.h"

namespace kly::ui::testing {

namespace key = platform::key;

// Stands in a key sequence for "look at the screen now": no key word has this value.
inline constexpr uint16_t kShot = 0xFFFF;

// Stands in a key sequence for "the mouse acts now": on_click is called (it gives the mouse its
// press or release) and no key is ready this time the program looks.
inline constexpr uint16_t kClick = 0xFFFE;

// Keys handed out one by one; closed while none is queued, open again once more are fed. A kShot
// in the queue calls on_shot when the program asks for the key after it; a kClick calls on_click
// and answers that no key is ready.
class FeedKeys : public platform::KeySource {
 public:
  std::optional<uint16_t> next_key(bool /*wait*/) override {
    clicked_ = false;
    while (!keys_.empty() && keys_.front() == kShot) {
      keys_.pop_front();
      if (on_shot) on_shot();
    }
    if (!keys_.empty() && keys_.front() == kClick) {
      keys_.pop_front();
      if (on_click) on_click();
      clicked_ = true;  // open until the program has looked again, so the click is taken first
      return std::nullopt;
    }
    if (keys_.empty()) return std::nullopt;
    const uint16_t k = keys_.front();
    keys_.pop_front();
    return k;
  }
  std::function<void()> on_shot;
  std::function<void()> on_click;
  bool closed() const override { return keys_.empty() && !clicked_; }
  void add(const std::vector<uint16_t>& keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }
  size_t left() const { return keys_.size(); }

 private:
  std::deque<uint16_t> keys_;
  bool clicked_ = false;
};

// Records the database's error lines instead of waiting for a key.
class RecordedMessages : public movedb::DbMessages {
 public:
  void show_error(const char* text) override { errors.emplace_back(text); }
  void clear_messages() override {}
  std::vector<std::string> errors;
};

// One piece of a key sequence: a named key or a text typed character by character.
struct Keys {
  Keys(uint16_t k) : keys{k} {}                 // NOLINT: a key word stands for itself
  Keys(const char* text) {                      // NOLINT: so does a text
    for (const char* c = text; *c; ++c) keys.push_back(platform::key_word_for_char(*c));
  }
  std::vector<uint16_t> keys;
};

inline std::vector<uint16_t> keys(std::initializer_list<Keys> parts) {
  std::vector<uint16_t> all;
  for (const Keys& p : parts) all.insert(all.end(), p.keys.begin(), p.keys.end());
  return all;
}

class ListScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    feed.on_shot = [this] { shot = Shot{screen_text(), inverted_cells(), board(), ctx.game.current}; };
    for (auto& r : moves) chess::clear_record(r);
    for (auto& r : alternates) chess::clear_record(r);
    ctx.game.moves = moves.data();
    ctx.game.alternates = alternates.data();
    pc.keyboard.set_source(&feed);
    GRAPHMODE(pc);
    DRAWSEPS(pc);
    open("GAME", true);
  }
  void TearDown() override { movedb::CLOSEDB(db); }

  // Opens (or creates) the database through the name prompt and starts the move list on it.
  void open(const char* name, bool create) {
    feed.add(create ? keys({name, key::kEnter, "C"}) : keys({name, key::kEnter}));
    ASSERT_EQ(SELECTDB(ctx, db), kSelectOpen);
    SETBOARD(ctx, chess::kInitialBoardString, ctx.orientation);
    start_move_list(ctx, st);
  }
  void reopen() {
    movedb::CLOSEDB(db);
    open("GAME", false);
  }

  // One key of the move list, with the keys the screens it opens will read fed first; then the
  // keys the move list queued for itself. Every fed key must have been used.
  bool press(uint16_t k, std::initializer_list<Keys> nested = {}) {
    feed.add(keys(nested));
    bool go_on = move_list_key(ctx, db, st, k);
    while (go_on && st.pending) {
      const uint16_t p = st.pending;
      st.pending = 0;
      go_on = move_list_key(ctx, db, st, p);
    }
    EXPECT_EQ(feed.left(), 0u) << "keys left unread";
    EXPECT_EQ(move_list_ok(ctx, st), "");
    return go_on;
  }

  // Plays a new move at the end of the line (the current entry is the line's last): Down opens the alternates screen, which asks for
  // the move at once (nothing is stored for the position), shows it, and Enter accepts it.
  // The board after each entry played is kept in after[entry].
  void play(const char* text) {
    SCOPED_TRACE(std::string("playing ") + text);
    press(key::kDown, {text, key::kEnter, key::kEnter});
    after[ctx.game.current] = board();
  }
  // From the start of the list (entry 0) Down first steps to the Black heading.
  void play_line(std::initializer_list<const char*> texts) {
    if (ctx.game.current == 0) press(key::kDown);
    for (const char* t : texts) play(t);
  }

  // The number of moves stored for the starting position with White to move (the alternates
  // array is filled; the board and side flag are left as they were).
  int stored_first_moves() {
    const chess::Board saved = ctx.game.board;
    const uint8_t side = ctx.game.side;
    chess::board_from_string(ctx.game.board, chess::kInitialBoardString);
    ctx.game.side = chess::kWhite;
    const int n = movedb::SCANALTS(db, ctx.game);
    ctx.game.board = saved;
    ctx.game.side = side;
    return n;
  }

  // Text of a row of the screen, columns from .. from + width - 1.
  std::string text(int row, int from = 50, int width = 30) const {
    std::string s;
    for (int c = from; c < from + width; ++c) s += static_cast<char>(pc.video.cell(row, c).ch);
    return s;
  }
  // Whether the highlight bar stands on a pane row in the left (0) or right (0x80) column.
  bool bar_at(int row, int column_flag) const {
    const int from = column_flag ? kHiliteRightColumn : kHiliteLeftColumn;
    for (int c = from; c < from + kHiliteWidth; ++c)
      if (!pc.video.cell(row, c).inverted) return false;
    return true;
  }
  int bars_in_pane() const {
    int n = 0;
    for (int row = 0; row <= kUpperLastRow; ++row) n += bar_at(row, 0) + bar_at(row, 0x80);
    return n;
  }
  // The whole text grid, 25 rows of 80 characters, and what a kShot saw.
  std::vector<std::string> screen_text() const {
    std::vector<std::string> rows;
    for (int row = 0; row < platform::kTextRows; ++row) rows.push_back(text(row, 0, platform::kTextCols));
    return rows;
  }
  // '#' for every cell drawn over by exclusive-or an odd number of times, '.' for the others.
  std::vector<std::string> inverted_cells() const {
    std::vector<std::string> rows;
    for (int row = 0; row < platform::kTextRows; ++row) {
      std::string r;
      for (int c = 0; c < platform::kTextCols; ++c) r += pc.video.cell(row, c).inverted ? '#' : '.';
      rows.push_back(r);
    }
    return rows;
  }
  struct Shot {
    std::vector<std::string> rows;
    std::vector<std::string> inverted;
    std::string board;
    int current = 0;
    // The pane rows that carry a highlight bar, as "row:L" or "row:R", e.g. "2:R".
    std::string bars() const {
      std::string out;
      for (int row = 0; row <= kUpperLastRow && row < static_cast<int>(inverted.size()); ++row) {
        if (inverted[row].substr(kHiliteLeftColumn, kHiliteWidth) == std::string(kHiliteWidth, '#'))
          out += std::to_string(row) + ":L ";
        if (inverted[row].substr(kHiliteRightColumn, kHiliteWidth) == std::string(kHiliteWidth, '#'))
          out += std::to_string(row) + ":R ";
      }
      return out;
    }
    // Text of a row, columns from .. from + width - 1.
    std::string text(int row, int from = 50, int width = 30) const { return rows.at(row).substr(from, width); }
  };
  Shot shot;

  // Where a square stands in a board string.
  static int board_index(int square) { return (square / 10 - 2) * 8 + square % 10 - 1; }
  std::string board() const { return chess::board_string(ctx.game.board); }
  const chess::MoveRecord& entry(int i) const { return moves[i]; }
  std::string dn(int i) const { return std::string(moves[i].DN); }

  test::TempCwd cwd;
  platform::Pc pc;
  UiContext ctx{pc};
  std::array<chess::MoveRecord, chess::kMoveListSize> moves{};
  std::array<chess::MoveRecord, chess::kAlternatesSize> alternates{};
  engine::Engine table_engine;  // outlives db
  RecordedMessages messages;
  movedb::Database db{table_engine, messages};
  FeedKeys feed;
  MoveListState st;
  std::map<int, std::string> after{{1, chess::kInitialBoardString}};
};

}  // namespace kly::ui::testing
