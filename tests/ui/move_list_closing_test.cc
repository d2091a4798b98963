// Ending the program in the middle of any screen: once the keys run out the keyboard answers Esc,
// and the move list must return through every screen's own Esc path with everything stored (a
// note being edited included) in the files, which a reopened database shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movedb/moves_store.h"
#include "ui/move_list_fixture.h"

namespace kly::ui::testing {
namespace {

class ClosingTest : public ListScreenTest {};

TEST_F(ClosingTest, TheMoveListReturnsFromEveryScreenWithItsWorkStored) {
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    int alternates_stored;                   // moves stored for the starting position
    bool e4_made;                            // the board shows 1. e4 when the move list returns
    std::vector<std::string> note;           // the note shown below White's move 1 after reopening
  };
  const Case cases[] = {
      {"at the move prompt", keys({key::kDown, key::kDown, "e4"}), 0, false, {}},
      {"in the alternates screen", keys({key::kDown, key::kDown, "e4", key::kEnter}), 1, false, {}},
      {"with the move shown taken back",
       keys({key::kDown, key::kDown, "e4", key::kEnter, key::kEnter, key::kSpace}), 1, true, {}},
      {"in the note editor",
       keys({key::kDown, key::kDown, "e4", key::kEnter, key::kEnter, key::kF8, "abc"}), 1, true,
       {"abc"}},
      {"in the note editor of an alternate",
       keys({key::kDown, key::kDown, "d4", key::kEnter, key::kF8, "xyz", key::kEnter, "2"}), 1, false,
       {"xyz", "2"}},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    movedb::CLOSEDB(db);
    const std::string name = "CLOSE" + std::to_string(++round);
    open(name.c_str(), true);
    feed.add(c.keys);
    MOVELIST(ctx, db);  // returns: the keys ran out and every screen left by Esc
    EXPECT_EQ(feed.left(), 0u);
    EXPECT_EQ(ctx.game.board[chess::square_of(5, 4)] == chess::kPawn, c.e4_made);
    movedb::CLOSEDB(db);

    open(name.c_str(), false);
    chess::GameState& g = ctx.game;
    EXPECT_EQ(movedb::SCANALTS(db, g), c.alternates_stored);
    if (!c.note.empty()) {
      press(key::kDown);
      press(key::kDown);  // the one stored move is taken at once, with its note below
      ASSERT_EQ(g.current, 2);
      for (size_t i = 0; i < c.note.size(); ++i) {
        std::string line = c.note[i];
        line.resize(30, ' ');
        EXPECT_EQ(text(8 + static_cast<int>(i)), line);
      }
    }
  }
}

}  // namespace
}  // namespace kly::ui::testing
