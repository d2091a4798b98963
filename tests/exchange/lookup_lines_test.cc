// The lines into a position found backwards from it against the long way (every row of the
// notebook read, the reference in full_walk_lines.h), position by position over a table of
// notebooks: deep transpositions (more lines than the search keeps), wide positions from many
// random games, result entries on the way, captures, en passant, promotions, castling and a
// move the full rules refuse. Then the lines lookup prints for a few of them, and --lines 0.
#include "movedb/lookup_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/full_walk_lines.h"
#include "exchange/lookup.h"
#include "exchange/notebook_fixture.h"
#include "exchange/random_games.h"
#include "support/temp_cwd.h"

namespace kly::exchange {
namespace {

// Games over one lattice: White plays five quiet moves and Black five, each side in its own
// random order, so that every position after the first few plies is reached in many ways.
std::string lattice_games(unsigned seed, int count) {
  std::mt19937 rng(seed);
  std::vector<std::string> white = {"a3", "b3", "g3", "h3", "Nc3"};
  std::vector<std::string> black = {"a6", "b6", "g6", "h6", "Nc6"};
  std::string text;
  for (int g = 0; g < count; ++g) {
    std::shuffle(white.begin(), white.end(), rng);
    std::shuffle(black.begin(), black.end(), rng);
    text += "[Event \"" + std::to_string(g) + "\"]\n";
    for (size_t i = 0; i < white.size(); ++i)
      text += std::to_string(i + 1) + ". " + white[i] + " " + black[i] + " ";
    text += "*\n\n";
  }
  return text;
}

// Result entries stored at positions in the middle of lines, and lines through them.
constexpr const char* kResultsOnTheWay =
    "[Event \"a\"]\n1. e4 e5 {[result DRAW]} 2. Nf3 Nc6 {[result RESIGN]} 3. Bc4 Bc5 *\n\n"
    "[Event \"b\"]\n1. Nf3 Nc6 2. e4 e5 {[result DRAW]} 3. Bc4 Bc5 4. c3 *\n\n"
    "[Event \"c\"]\n1. e4 Nc6 2. Nf3 e5 3. Bc4 {[result RESIGN]} Bc5 *\n";

// A position reached by a capture, en passant, by a promotion that takes (two ways) and by
// underpromotion.
constexpr const char* kCapturesAndPromotions =
    "[Event \"a\"]\n1. h4 Nf6 2. h5 Ng8 3. h6 Nf6 4. hxg7 Ng8 5. gxh8=Q Nf6 *\n\n"
    "[Event \"b\"]\n1. h4 Nf6 2. h5 Ne4 3. h6 Nf6 4. hxg7 Ng8 5. gxh8=Q *\n\n"
    "[Event \"c\"]\n1. e4 Nc6 2. e5 d5 3. exd6 Nf6 4. dxc7 Ng8 5. cxd8=N Nf6 *\n\n"
    "[Event \"d\"]\n1. e4 Nc6 2. e5 d5 3. exd6 Nf6 4. dxe7 Ng8 5. exf8=R+ Kxf8 *\n";

struct NotebookCase {
  const char* name;
  std::string games;
  const char* typed_after;  // a line, then a move the full rules refuse typed after it, or null
  const char* typed;
  size_t every;             // compare every this many-th position of the notebook
  size_t most_lines;        // the most lines the reference finds into one position
};

TEST(LookupLines, WalkBackFindsTheLinesOfTheFullWalk) {
  const NotebookCase cases[] = {
      {"repertoire: castling, en passant, a promotion, a refused move", testing::kRepertoire,
       "e4 f6 Qh5", "P-QR3", 1, 2},
      {"deep transpositions", lattice_games(7, 300), nullptr, nullptr, 2, movedb::kLineSearchCap},
      {"wide positions", testing::generate_games({11, 16, 30, 50, "wide"}, 120), nullptr,
       nullptr, 6, 0},
      {"result entries on the way", kResultsOnTheWay, nullptr, nullptr, 1, 3},
      {"captures and promotions", kCapturesAndPromotions, nullptr, nullptr, 1, 2},
  };
  for (const NotebookCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempCwd cwd;
    testing::TestNotebook nb("NB");
    nb.import(c.games);
    if (c.typed_after) nb.store_typed(c.typed_after, c.typed);
    testing::FullWalkLines reference(nb.db());
    const std::vector<std::string> positions = reference.positions();
    ASSERT_GT(positions.size(), 10u);
    size_t compared = 0, with_lines = 0, most = 0;
    for (size_t i = 0; i < positions.size(); i += c.every) {
      SCOPED_TRACE(positions[i]);
      const std::vector<std::vector<uint32_t>> want = reference.lines(positions[i]);
      std::vector<std::vector<uint32_t>> got;
      for (const auto& line : movedb::stored_lines(nb.db(), positions[i])) {
        got.emplace_back();
        for (const movedb::StoredRow& row : line) got.back().push_back(row.record);
      }
      ASSERT_EQ(got, want);
      ++compared;
      if (!want.empty()) ++with_lines;
      most = std::max(most, want.size());
    }
    // The table reaches what each notebook is there for.
    EXPECT_GT(with_lines, compared / 2);
    if (c.most_lines > 0) {
      EXPECT_EQ(most, c.most_lines);
    }
  }
}

struct LineCase {
  const char* name;
  const char* games;
  const char* moves;               // the position, as a line
  std::vector<std::string> lines;  // as lookup prints them, "*" after the given one
};

TEST(LookupLines, LinesLookupPrints) {
  const LineCase cases[] = {
      {"a promotion that takes, reached two ways", kCapturesAndPromotions,
       "1. h4 Nf6 2. h5 Ne4 3. h6 Nf6 4. hxg7 Ng8 5. gxh8=Q",
       {"1. h4 Nf6 2. h5 Ng8 3. h6 Nf6 4. hxg7 Ng8 5. gxh8=Q",
        "1. h4 Nf6 2. h5 Ne4 3. h6 Nf6 4. hxg7 Ng8 5. gxh8=Q *"}},
      {"underpromotion with check, then the king takes", kCapturesAndPromotions,
       "1. e4 Nc6 2. e5 d5 3. exd6 Nf6 4. dxe7 Ng8 5. exf8=R+ Kxf8",
       {"1. e4 Nc6 2. e5 d5 3. exd6 Nf6 4. dxe7 Ng8 5. exf8=R+ Kxf8 *"}},
      {"past result entries", kResultsOnTheWay, "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5",
       {"1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 *", "1. Nf3 Nc6 2. e4 e5 3. Bc4 Bc5",
        "1. e4 Nc6 2. Nf3 e5 3. Bc4 Bc5"}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempCwd cwd;
    testing::TestNotebook nb("NB");
    nb.import(c.games);
    chess::Position pos;
    std::vector<chess::MoveRecord> line;
    std::string error;
    ASSERT_TRUE(position_of_line(c.moves, pos, line, error)) << error;
    const LookupResult r = lookup_position(nb.db(), pos, line, 10);
    std::vector<std::string> lines;
    for (const LookupLine& l : r.lines) lines.push_back(l.algebraic + (l.given ? " *" : ""));
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(r.more_lines, 0);
  }
}

TEST(LookupLines, TheCapAndNoLinesAsked) {
  test::TempCwd cwd;
  testing::TestNotebook nb("NB");
  nb.import(lattice_games(7, 300));
  chess::Position pos;
  std::vector<chess::MoveRecord> line;
  std::string error;
  ASSERT_TRUE(position_of_line("a3 a6 b3 b6 g3 g6 h3 h6 Nc3 Nc6", pos, line, error)) << error;
  LookupResult r = lookup_position(nb.db(), pos, line, 10);
  EXPECT_EQ(r.lines.size(), 10u);
  EXPECT_EQ(r.more_lines, static_cast<long>(movedb::kLineSearchCap) - 10);
  for (const LookupLine& l : r.lines) {
    std::istringstream words(l.algebraic);
    size_t count = 0;
    for (std::string w; words >> w;) ++count;
    EXPECT_EQ(count, 15u) << l.algebraic;  // ten moves and five move numbers
  }
  // No lines asked: the moves alone, nothing counted.
  ASSERT_TRUE(position_of_line("a3 a6 b3", pos, line, error)) << error;
  r = lookup_position(nb.db(), pos, line, 0);
  EXPECT_FALSE(r.moves.empty());
  EXPECT_TRUE(r.lines.empty());
  EXPECT_EQ(r.more_lines, 0);
  EXPECT_EQ(lookup_position(nb.db(), pos, line, 1).more_lines, 1);
}

}  // namespace
}  // namespace kly::exchange
