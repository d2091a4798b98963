// The notices of what opening a database mended, on the message rows: broken between words (a
// name is never cut), as many rows as they need from the bottom up, three rows at a time; the
// longest the mends give, for a database in a long folder, shown whole.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chess/board.h"
#include "engine/engine.h"
#include "movedb/database.h"
#include "movedb/database_files.h"
#include "movedb/database_open.h"
#include "ui/db_messages_screen.h"
#include "ui/move_list_fixture.h"
#include "ui/screen.h"
#include "ui/select_db.h"

namespace kly::ui::testing {
namespace {

namespace fs = std::filesystem;

TEST(WrapWords, RowsBreakBetweenWords) {
  struct Case {
    const char* name;
    const char* text;
    int width;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"nothing", "", 10, {}},
      {"only blanks", "   ", 10, {}},
      {"fits exactly", "abcde fghi", 10, {"abcde fghi"}},
      {"the blank after a full row", "abcde fghij klm", 10, {"abcde", "fghij klm"}},
      {"a word that would run past the row goes down whole", "ab cdefghij", 10, {"ab", "cdefghij"}},
      {"blanks at a break are dropped", "abc   defghijk  lm", 10, {"abc", "defghijk", "lm"}},
      {"a path longer than a row goes down and breaks after a slash", "to /abc/defgh/ijklm.part", 8,
       {"to", "/abc/", "defgh/", "ijklm.pa", "rt"}},
      {"a backslash too", "c:\\abcd\\efgh", 8, {"c:\\abcd\\", "efgh"}},
      {"a word without a slash breaks at the row's end", "abcdefghijkl", 5, {"abcde", "fghij", "kl"}},
      {"leading blanks go", "  ab", 10, {"ab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wrap_words(c.text, c.width), c.rows);
  }
}

// The screen's notices, each also kept as text.
class RecordedScreenMessages : public ScreenDbMessages {
 public:
  using ScreenDbMessages::ScreenDbMessages;
  void show_notice(const char* text) override {
    notices.emplace_back(text);
    ScreenDbMessages::show_notice(text);
  }
  void show_error(const char* text) override {
    errors.emplace_back(text);
    ScreenDbMessages::show_error(text);
  }
  std::vector<std::string> notices, errors;
};

// Bytes of a file, and writing them back.
std::string bytes_of(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void write_bytes(const std::string& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

constexpr size_t kMovesRecord = 98;

class DbNoticesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& r : moves) chess::clear_record(r);
    for (auto& r : alternates) chess::clear_record(r);
    ctx.game.moves = moves.data();
    ctx.game.alternates = alternates.data();
    pc.keyboard.set_source(&feed);
    GRAPHMODE(pc);
    // Each page of the message rows as it is when the program waits for its key.
    feed.on_shot = [this] {
      Page page;
      for (int row = kMessageFirstRow; row <= kMessageLastRow; ++row) {
        std::string t;
        for (int c = 0; c < platform::kTextCols; ++c) t += static_cast<char>(pc.video.cell(row, c).ch);
        page.rows.push_back(t);
        page.colours.push_back(pc.video.cell(row, 0).colour);
      }
      pages.push_back(page);
    };
  }
  struct Page {
    std::vector<std::string> rows;  // rows 22-24, 80 columns each
    std::vector<uint8_t> colours;   // of each row's first cell
  };

  test::TempCwd cwd;
  platform::Pc pc;
  UiContext ctx{pc};
  std::array<chess::MoveRecord, chess::kMoveListSize> moves{};
  std::array<chess::MoveRecord, chess::kAlternatesSize> alternates{};
  engine::Engine table_engine;  // outlives db
  RecordedScreenMessages messages{ctx};
  movedb::Database db{table_engine, messages};
  FeedKeys feed;
  std::vector<Page> pages;
};

// The notices of a database in a folder whose name fills the name prompt, after a stop left every
// mend to do: temporary files, a journal that is not the table's, a count ahead of the records,
// records that were never written, bytes cut short at the end, and so an index to rebuild.
TEST_F(DbNoticesTest, TheLongestNoticesAreShownWholeBetweenWords) {
  const std::string folder = "a-folder-with-a-long-name/and-below-it";
  fs::create_directories(folder);
  db.typed_name = folder + "/GAMEBOOK";
  ASSERT_EQ(db.typed_name.size(), static_cast<size_t>(kNameWidth - 1));
  db.paths = movedb::database_paths(db.typed_name);
  movedb::DbError error;
  ASSERT_EQ(movedb::open_database(db, ctx.game, true, &error), movedb::OpenResult::kOpen);
  ASSERT_TRUE(movedb::close_database(db));
  const std::string table = db.paths.moves, index = db.paths.moves_index;
  for (const std::string& left : {table + ".tmp", index + ".tmp", index + ".new"}) write_bytes(left, "x");
  // A journal larger than any the program writes is set aside.
  write_bytes(table + ".journal", std::string(256 * 1024 + 1, 'J'));
  std::string b = bytes_of(table);
  const uint32_t count = static_cast<uint32_t>(b[4]) & 0xFF;
  b[4] = static_cast<char>(count + 200);  // a count far ahead of the records
  b += std::string(3 * kMovesRecord, '\0') + "cut";
  write_bytes(table, b);
  messages.notices.clear();
  for (int i = 0; i < 40; ++i) feed.add({kShot, key::kSpace});
  ASSERT_EQ(movedb::open_database(db, ctx.game, false, &error), movedb::OpenResult::kOpen);
  movedb::close_database(db);
  EXPECT_TRUE(messages.errors.empty());

  // Every name the notices give, none of them longer than a row.
  const std::vector<std::string> names = {table + ".tmp", index + ".tmp", index + ".new",
                                          table + ".journal", table + ".journal.bad",
                                          table + ".part"};
  std::string all;
  for (const std::string& n : messages.notices) all += n + "\n";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_NE(all.find(name), std::string::npos) << all;
  }
  bool some_longer_than_a_row = false, some_longer_than_two = false;
  for (const std::string& n : messages.notices) {
    some_longer_than_a_row = some_longer_than_a_row || n.size() > 79;
    some_longer_than_two = some_longer_than_two || n.size() > 158;
  }
  EXPECT_TRUE(some_longer_than_a_row);
  EXPECT_TRUE(some_longer_than_two) << all;

  // The pages, in order, give each notice whole: its rows from the bottom up, the text of each
  // row the notice's next characters, a break only at a blank or after a slash, the last column
  // blank, every name on one row.
  size_t page = 0;
  for (const std::string& notice : messages.notices) {
    SCOPED_TRACE(notice);
    size_t at = 0;
    while (at < notice.size()) {
      ASSERT_LT(page, pages.size()) << "the notice ran out of pages";
      const Page& p = pages[page++];
      int first = 0;
      while (first < 3 && p.rows[static_cast<size_t>(first)] == std::string(80, ' ')) ++first;
      ASSERT_LT(first, 3) << "an empty page";
      for (int r = first; r < 3; ++r) {
        const std::string& shown = p.rows[static_cast<size_t>(r)];
        EXPECT_EQ(p.colours[static_cast<size_t>(r)], ctx.settings.messages);
        EXPECT_EQ(shown[79], ' ');
        const std::string row = shown.substr(0, shown.find_last_not_of(' ') + 1);
        ASSERT_FALSE(row.empty()) << "a blank row inside a page";
        while (at < notice.size() && notice[at] == ' ') ++at;
        ASSERT_EQ(notice.substr(at, row.size()), row);
        at += row.size();
        if (at < notice.size()) {
          EXPECT_TRUE(notice[at] == ' ' || row.back() == '/') << row;
        }
        for (const std::string& name : names)
          if (notice.find(name) != std::string::npos && name.size() <= 79) {
            const size_t where = notice.find(name);
            const size_t row_start = at - row.size();
            const bool starts_here = where >= row_start && where < at;
            if (starts_here) {
              EXPECT_LE(where + name.size(), at) << name << " cut at the row's end";
            }
          }
      }
    }
  }
  EXPECT_EQ(page, pages.size()) << "pages shown that no notice filled";
}

}  // namespace
}  // namespace kly::ui::testing
