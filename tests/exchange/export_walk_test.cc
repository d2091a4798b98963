// Export walks the notebook holding only the line it is on: what it writes on a table of small
// notebooks (transpositions, repeated positions, notes, deleted rows, games from other
// positions), that the text leaves it line by line, that what it holds stays bounded by the depth
// and by one position's moves on deep and wide notebooks, and its two scratch stores against models.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <random>
#include <string>
#include <vector>

#include "exchange/claim_store.h"
#include "exchange/exporter.h"
#include "exchange/notebook_fixture.h"
#include "exchange/record_marks.h"
#include "movedb/moves_store.h"
#include "pgn/pgn_writer.h"
#include "chess/full_rules.h"
#include "support/temp_cwd.h"

namespace kly::exchange {
namespace {

using namespace pgn;

using testing::TestNotebook;

// Frees the stored row of `move` played after `line`, as the alternates screen deletes it.
void delete_move(TestNotebook& nb, const std::string& line, const std::string& move) {
  const ReadPoint at = testing::play_line(line);
  const chess::MoveRecord target = testing::stored_move(nb.db(), line, move);
  chess::GameState& game = nb.session.game();
  game.board = at.pos.board;
  game.side = at.pos.side;
  const int count = movedb::SCANALTS(nb.db(), game);
  for (int i = 0; i < count; ++i) {
    if (game.alternates[i].src == target.src && game.alternates[i].dst == target.dst) {
      ASSERT_EQ(movedb::DELALT(nb.db(), game, i), 0);
      return;
    }
  }
  ADD_FAILURE() << move << " not listed after " << line;
}

class ExportWalk : public ::testing::Test {
 protected:
  test::TempCwd cwd_;
};

TEST_F(ExportWalk, WritesEachNotebookAsExpected) {
  struct Case {
    const char* name;
    const char* games;
    std::function<void(TestNotebook&)> change;  // made after the import, may be empty
    const char* written;                        // the export's move text, games joined by " | "
  } cases[] = {
      {"a variation reaches a position its main line claims later",
       "1. e4 e5 2. Nf3 Nc6 3. Bc4 *\n\n1. Nf3 Nc6 2. e4 e5 3. Bb5 *\n", nullptr,
       "1. e4 (1. Nf3 Nc6 2. e4 e5 {[transposition: continued elsewhere]}) 1... e5 2. Nf3 Nc6 "
       "3. Bc4 (3. Bb5) *"},
      {"a line comes back to the start",
       "1. Nf3 Nf6 2. Ng1 Ng8 3. e4 *\n", nullptr,
       "1. Nf3 (1. e4) 1... Nf6 2. Ng1 Ng8 {[transposition: continued elsewhere]} *"},
      {"a position repeated inside a line",
       "1. e4 e5 2. Ke2 Ke7 3. Ke1 Ke8 4. Ke2 Nf6 *\n", nullptr,
       "1. e4 e5 2. Ke2 Ke7 (2... Nf6) 3. Ke1 Ke8 {[transposition: continued elsewhere]} *"},
      {"notes, glyphs and a result entry",
       "1. e4 {Main idea} e5 $1 2. Qh5 {[result DRAW] Wild} *\n", nullptr,
       "1. e4 {Main idea} 1... e5 $1 2. Qh5 {Wild [result DRAW]} *"},
      {"a deleted move leaves what follows it as a game of its own",
       "1. e4 e5 2. Nf3 Nc6 3. Bb5 *\n",
       [](TestNotebook& nb) { delete_move(nb, "e4", "e5"); },
       "1. e4 * | 1. Nf3 Nc6 2. Bb5 *"},
      {"a deleted variation leaves no trace",
       "1. d4 (1. c4 e5) 1... d5 *\n",
       [](TestNotebook& nb) {
         delete_move(nb, "c4", "e5");
         delete_move(nb, "", "c4");
       },
       "1. d4 d5 *"},
      {"a game from another position transposes into the tree",
       "1. d4 d5 2. Nf3 Nf6 *\n\n"
       "[SetUp \"1\"]\n[FEN \"rnbqkbnr/ppp1pppp/8/3p4/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 0 2\"]\n\n"
       "2. d4 Nf6 3. c4 *\n",
       nullptr,
       "1. d4 d5 2. Nf3 Nf6 3. c4 * | 1. d4 {[transposition: continued elsewhere]} *"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestNotebook nb("WALK" + std::to_string(n++));
    nb.import(c.games);
    if (c.change) c.change(nb);
    ExportStats stats;
    EXPECT_EQ(testing::move_texts(export_tree(nb.db(), ExportOptions{}, "T", stats)), c.written);
  }
}

// The text leaves the exporter a tag section or a line at a time, never a whole game.
TEST_F(ExportWalk, HandsTheTextOnLineByLine) {
  std::string games;
  chess::Position pos = chess::start_position();
  MoveTextWriter line;
  std::mt19937 rng(7);
  for (int ply = 0; ply < 120; ++ply) {
    const std::vector<chess::Move> moves = chess::legal_moves(pos);
    if (moves.empty()) break;
    const chess::Move m = moves[rng() % moves.size()];
    line.move(ply, chess::san_text(pos, m));
    chess::play(pos, m);
  }
  TestNotebook nb("LINES");
  nb.import(line.finish("*"));
  std::vector<std::string> pieces;
  ExportStats stats;
  export_tree(nb.db(), ExportOptions{}, "T", stats,
              [&pieces](std::string_view p) { pieces.emplace_back(p); });
  std::string joined;
  for (const std::string& p : pieces) joined += p;
  ExportStats again;
  EXPECT_EQ(joined, export_tree(nb.db(), ExportOptions{}, "T", again));
  ASSERT_GT(pieces.size(), 10u);
  EXPECT_EQ(pieces[0].rfind("[Event \"KLY notebook T\"]\n", 0), 0u);
  for (size_t i = 1; i < pieces.size(); ++i) {
    SCOPED_TRACE(pieces[i]);
    EXPECT_LE(pieces[i].size(), 80u);
    EXPECT_EQ(pieces[i].find('\n'), pieces[i].size() - 1);
  }
}

// A game of every first move and every reply (420 moves): the export holds no more than the
// root, one reply position and the one it goes on with, each with its moves.
TEST_F(ExportWalk, WideNotebookHoldsOnePositionsMovesPerLevel) {
  std::string games;
  const chess::Position start = chess::start_position();
  for (const chess::Move& w : chess::legal_moves(start)) {
    chess::Position after_w = start;
    chess::play(after_w, w);
    for (const chess::Move& b : chess::legal_moves(after_w)) {
      games += "1. " + chess::san_text(start, w) + " " + chess::san_text(after_w, b) + " *\n\n";
    }
  }
  TestNotebook nb("WIDE");
  nb.import(games);
  ExportStats stats;
  export_tree(nb.db(), ExportOptions{}, "T", stats);
  EXPECT_EQ(stats.moves, 420);
  EXPECT_LE(stats.most_positions_held, 3);
  EXPECT_LE(stats.most_moves_held, 3 * 20);
  EXPECT_GE(stats.most_moves_held, 20);
}

// One line of 300 plies, and the same line with 100 more games beside it: what the export holds
// follows the depth, not the number of games.
TEST_F(ExportWalk, DeepNotebookHoldsItsLine) {
  std::mt19937 rng(11);
  auto random_game = [&rng](int plies) {
    chess::Position pos = chess::start_position();
    MoveTextWriter out;
    int played = 0;
    for (; played < plies; ++played) {
      const std::vector<chess::Move> moves = chess::legal_moves(pos);
      if (moves.empty()) break;
      const chess::Move m = moves[rng() % moves.size()];
      out.move(played, chess::san_text(pos, m));
      chess::play(pos, m);
    }
    return std::make_pair(out.finish("*"), played);
  };
  const auto [deep, plies] = random_game(300);
  ASSERT_GT(plies, 100);
  TestNotebook one("DEEP");
  one.import(deep);
  ExportStats alone;
  export_tree(one.db(), ExportOptions{}, "T", alone);
  EXPECT_EQ(alone.moves, plies);
  EXPECT_LE(alone.most_positions_held, plies + 1);
  EXPECT_LE(alone.most_moves_held, plies + 1);

  std::string more = deep;
  for (int g = 0; g < 100; ++g) more += "\n" + random_game(30).first;
  TestNotebook many("DEEPMANY");
  many.import(more);
  ExportStats beside;
  export_tree(many.db(), ExportOptions{}, "T", beside);
  EXPECT_GT(beside.moves, alone.moves + 1000);
  EXPECT_LE(beside.most_positions_held, plies + 1);
  // The root holds up to 20 first moves and the deep line one move a position.
  EXPECT_LE(beside.most_moves_held, plies + 1 + 20 + 20);
}

// The claim store against a map, from a table far too small so that it doubles several times.
TEST(ClaimStore, AgreesWithAMapWhileGrowing) {
  ClaimStore store(1);
  std::map<std::string, Claim> model;
  std::mt19937 rng(3);
  const std::string letters = "PNBRQKpnbrqk   ";
  auto random_key = [&]() {
    std::string key(65, ' ');
    for (int i = 0; i < 64; ++i) key[static_cast<size_t>(i)] = letters[rng() % letters.size()];
    key[64] = rng() % 2 ? 'W' : 'B';
    return key;
  };
  std::vector<std::string> keys;
  for (int i = 0; i < 3000; ++i) keys.push_back(random_key());
  for (int i = 0; i < 6000; ++i) {
    const std::string& key = keys[rng() % keys.size()];
    const Claim c{static_cast<uint32_t>(i + 1), rng() % 2 == 0};
    Claim existing;
    // Every third claim in two steps.
    const bool fresh = i % 3 == 0 ? store.begin_claim(key, &existing) : store.claim(key, c, &existing);
    if (fresh && i % 3 == 0) store.finish_claim(c);
    auto it = model.find(key);
    ASSERT_EQ(fresh, it == model.end()) << i;
    if (fresh) {
      model[key] = c;
    } else {
      EXPECT_EQ(existing.by, it->second.by);
      EXPECT_EQ(existing.has_rows, it->second.has_rows);
    }
  }
  EXPECT_EQ(store.size(), static_cast<long>(model.size()));
  EXPECT_GT(model.size(), 2000u);
}

// The marks against a set, over record numbers far beyond the pages kept in memory, so that pages
// are written out and read back again.
TEST(RecordMarks, AgreesWithASetBeyondItsCache) {
  RecordMarks marks;
  std::set<uint32_t> model;
  std::mt19937 rng(5);
  for (int i = 0; i < 20000; ++i) {
    const uint32_t record = static_cast<uint32_t>(rng() % 3 == 0 ? rng() % 2000 : rng() % 20000000);
    if (rng() % 2 == 0) {
      marks.set(record);
      model.insert(record);
    } else {
      ASSERT_EQ(marks.test(record), model.count(record) == 1) << record;
    }
  }
  for (uint32_t record : model) ASSERT_TRUE(marks.test(record)) << record;
}

}  // namespace
}  // namespace kly::exchange
