// Test vocabulary for the screens that work on an open database: a fresh database in a temporary
// directory opened through the real name prompt, keys fed to the keyboard before a screen asks for
// them (once they run out the keyboard answers Esc, as when the program is ended), the move list
// driven key by key, and the screen read back as text.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/move_record.h"
#include "movedb/database.h"
#include "movedb/database_files.h"
#include "platform/bios_keyboard.h"
#include "platform/pc.h"
#include "support/temp_cwd.h"
#include "ui/board_picture.h"
#include "ui/move_list.h"
#include "ui/screen.h"
#include "ui/select_db.h"

namespace kly::ui::testing {

namespace key = platform::key;

// Keys handed out one by one; closed while none is queued, open again once more are fed.
class FeedKeys : public platform::KeySource {
 public:
  std::optional<uint16_t> next_key(bool /*wait*/) override {
    if (keys_.empty()) return std::nullopt;
    const uint16_t k = keys_.front();
    keys_.pop_front();
    return k;
  }
  bool closed() const override { return keys_.empty(); }
  void add(const std::vector<uint16_t>& keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }
  size_t left() const { return keys_.size(); }

 private:
  std::deque<uint16_t> keys_;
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
  std::string board() const { return chess::board_string(ctx.game.board); }
  const chess::MoveRecord& entry(int i) const { return moves[i]; }
  std::string dn(int i) const { return std::string(moves[i].DN); }

  test::TempCwd cwd;
  platform::Pc pc;
  UiContext ctx{pc};
  std::array<chess::MoveRecord, chess::kMoveListSize> moves{};
  std::array<chess::MoveRecord, chess::kAlternatesSize> alternates{};
  RecordedMessages messages;
  movedb::Database db{messages};
  FeedKeys feed;
  MoveListState st;
  std::map<int, std::string> after{{1, chess::kInitialBoardString}};
};

}  // namespace kly::ui::testing
