// Descriptive round trips drop no game: random legal games written in standard notation,
// converted to descriptive notation and back, come back move for move; the cases the
// descriptive texts cannot single out by themselves (an en passant capture two pawns can make,
// two queens on mirror files) are written so that they read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "chess/full_rules.h"
#include "pgn/converter.h"
#include "pgn/move_writer.h"
#include "pgn/note_text.h"
#include "pgn/pgn_fixture.h"

namespace kly::pgn {
namespace {

// A random legal game of up to `plies` half-moves in standard notation, seeded.
std::string random_game(unsigned seed, int plies) {
  std::mt19937 rng(seed);
  chess::Position pos = chess::start_position();
  std::string text;
  for (int ply = 0; ply < plies; ++ply) {
    std::vector<chess::Move> moves = chess::legal_moves(pos);
    if (moves.empty()) break;
    const chess::Move m = moves[rng() % moves.size()];
    if (ply % 2 == 0) text += std::to_string(ply / 2 + 1) + ". ";
    text += chess::san_text(pos, m) + " ";
    chess::play(pos, m);
  }
  return text + "*\n";
}

struct Converted {
  std::string text;
  ConvertStats stats;
};

Converted convert(const std::string& text, Notation to) {
  Converted c;
  std::FILE* sink = std::fopen("/dev/null", "w");
  c.text = convert_text("x.pgn", text, to, sink, c.stats);
  std::fclose(sink);
  return c;
}

TEST(DescriptiveRoundTrip, RandomGamesComeBackWhole) {
  int fallbacks = 0;
  for (unsigned seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(seed);
    const std::string game = random_game(seed, 160);
    const Converted alg = convert(game, Notation::kAlgebraic);
    ASSERT_EQ(alg.stats.games, 1);
    const Converted desc = convert(alg.text, Notation::kDescriptive);
    EXPECT_EQ(desc.stats.games, 1);
    EXPECT_EQ(desc.stats.lines_stopped, 0);
    fallbacks += static_cast<int>(desc.stats.fallbacks);
    const Converted back = convert(desc.text, Notation::kAlgebraic);
    EXPECT_EQ(back.stats.games, 1);
    EXPECT_EQ(back.stats.lines_stopped, 0) << desc.text;
    EXPECT_EQ(back.text, alg.text) << desc.text;
  }
  EXPECT_EQ(fallbacks, 0);  // random games do not put two queens on mirror files
}

TEST(DescriptiveRoundTrip, MovesTheStoredTextCannotSingleOut) {
  struct Case {
    const char* name;
    const char* game;
    const char* descriptive;  // as convert writes the move
    bool fallback;
  } cases[] = {
      {"en passant two pawns can make", "1. d4 a6 2. d5 a5 3. f4 a4 4. f5 e5 5. dxe6 *",
       "5. QPxP e.p.", false},
      {"the other pawn", "1. d4 a6 2. d5 a5 3. f4 a4 4. f5 e5 5. fxe6 *", "5. KBPxP e.p.", false},
      {"one pawn can take", "1. e4 a6 2. e5 d5 3. exd6 *", "3. PxP e.p.", false},
      {"queens on mirror files",
       "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/2Q2Q2/8/4K3 w - - 0 1\"]\n\n1. Qcd3 Ke7 *",
       "1. Qcd3 {[algebraic: no descriptive text singles this move out]}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted alg = convert(c.game, Notation::kAlgebraic);
    const Converted desc = convert(alg.text, Notation::kDescriptive);
    EXPECT_NE(desc.text.find(c.descriptive), std::string::npos) << desc.text;
    EXPECT_EQ(desc.stats.fallbacks, c.fallback ? 1 : 0);
    const Converted back = convert(desc.text, Notation::kAlgebraic);
    EXPECT_EQ(back.stats.lines_stopped, 0);
    EXPECT_EQ(back.text, alg.text) << desc.text;
  }
}

}  // namespace
}  // namespace kly::pgn
