// Convert: a game file written again in the other notation (or the same one) reads back move for
// move, and a line stopped by a move that cannot be read keeps its good moves and variations.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "pgn/converter.h"
#include "pgn/game_replay.h"
#include "pgn/pgn_reader.h"

namespace kly::pgn {
namespace {

std::string fixture(const char* name) {
  std::ifstream in(std::string(KLY_SOURCE_DIR) + "/tests/pgn/data/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Converting to descriptive and back gives the same moves, variations and comments.
TEST(Convert, DescriptiveAndBack) {
  std::string games = fixture("games.pgn");
  ConvertStats s1, s2, s3;
  std::FILE* sink = std::fopen("/dev/null", "w");
  std::string desc = convert_text("games.pgn", games, Notation::kDescriptive, sink, s1);
  std::string back = convert_text("desc.pgn", desc, Notation::kAlgebraic, sink, s2);
  std::string again = convert_text("back.pgn", back, Notation::kAlgebraic, sink, s3);
  std::fclose(sink);
  EXPECT_EQ(s1.games, 8);
  EXPECT_EQ(s1.games_skipped, 0);
  EXPECT_EQ(s1.lines_stopped, 1);  // the illegal move: the game is written up to it
  EXPECT_EQ(s2.games, 8);
  EXPECT_EQ(s2.games_skipped, 0);
  EXPECT_EQ(back, again);
  EXPECT_NE(desc.find("1. P-K4 N-KB3 2. P-K5 P-Q4 3. PxP e.p."), std::string::npos) << desc;
  EXPECT_NE(back.find("1. e4 Nf6 2. e5 d5 3. exd6 e5 4. dxc7 Nc6 5. cxd8=N"), std::string::npos);
  EXPECT_NE(back.find("4. Ne2 Nf6"), std::string::npos);
  EXPECT_NE(back.find("[Event \"Descriptive\"]\n[Result \"*\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. b4"),
            std::string::npos);
  // Every move of the algebraic original reads back the same through the descriptive text.
  std::string original_again = convert_text("games.pgn", games, Notation::kAlgebraic, std::fopen("/dev/null", "w"), s3);
  EXPECT_EQ(back, original_again);
}

// Convert writes a line up to the move that stops it, then goes on with that move's variations
// (the first in its place, the others as its variations): no good move is left out.
TEST(Convert, StoppedLinesGoOnWithTheirVariations) {
  struct Case {
    const char* name;
    const char* text;
    const char* written;
  } cases[] = {
      {"illegal move with variations", "1. e4 e5 2. Ke3 (2. Nf3 Nc6) (2. Bc4 Bc5) 2... Qh4 *",
       "1. e4 e5 2. Nf3 (2. Bc4 Bc5) 2... Nc6 *\n"},
      {"in a variation, itself with variations", "1. d4 (1. Kd2 (1. c4 e5) (1. Nf3)) 1... d5 *",
       "1. d4 (1. c4 (1. Nf3) 1... e5) 1... d5 *\n"},
      {"null move without variations", "1. e4 -- 2. d4 *", "1. e4 *\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConvertStats s;
    std::FILE* sink = std::fopen("/dev/null", "w");
    EXPECT_EQ(convert_text("x.pgn", c.text, Notation::kAlgebraic, sink, s), c.written);
    std::fclose(sink);
    EXPECT_EQ(s.lines_stopped, 1);
  }
}

// A variation whose first move cannot be read writes nothing, not "()" (other readers refuse
// the file), and no move number is glued to anything; its comments stay, after the move. The
// output reads back whole.
TEST(Convert, UnreadableVariationsWriteNothing) {
  struct Case {
    const char* name;
    const char* text;
    const char* written;
    long stopped;
  } cases[] = {
      {"one", "1. e4 e5 2. Nf3 Nc6 (2... Kf7) 3. g3 *", "1. e4 e5 2. Nf3 Nc6 3. g3 *\n", 1},
      {"two in a row", "1. e4 e5 2. Nf3 Nc6 (2... Kf7) (2... Qxh2) 3. g3 *",
       "1. e4 e5 2. Nf3 Nc6 3. g3 *\n", 2},
      {"nested", "1. e4 e5 2. Nf3 Nc6 (2... Kf7 (2... Kd7)) 3. g3 *",
       "1. e4 e5 2. Nf3 Nc6 3. g3 *\n", 2},
      {"its comment kept", "1. e4 e5 2. Nf3 Nc6 (2... {bad} Kf7) 3. g3 *",
       "1. e4 e5 2. Nf3 Nc6 {bad} 3. g3 *\n", 1},
      {"beside a good one", "1. e4 e5 2. Nf3 Nc6 (2... Kf7) (2... d6) 3. g3 *",
       "1. e4 e5 2. Nf3 Nc6 (2... d6) 3. g3 *\n", 1},
      {"its comment before the good ones", "1. e4 e5 2. Nf3 Nc6 {own} (2... d6) (2... {bad} Kf7) 3. g3 *",
       "1. e4 e5 2. Nf3 Nc6 {own} {bad} (2... d6) 3. g3 *\n", 1},
      {"first of a black move's", "1. e4 (1. Ke2) 1... e5 *", "1. e4 e5 *\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConvertStats s;
    std::FILE* sink = std::fopen("/dev/null", "w");
    const std::string out = convert_text("x.pgn", c.text, Notation::kAlgebraic, sink, s);
    std::fclose(sink);
    EXPECT_EQ(out, c.written);
    EXPECT_EQ(out.find("()"), std::string::npos);
    EXPECT_EQ(s.lines_stopped, c.stopped);
    // Read back: one game, nothing damaged or stopped.
    PgnReader reader(out);
    PgnGame game;
    PgnError error;
    ASSERT_EQ(reader.next(game, error), 1) << error.message;
    EXPECT_EQ(game.damage_line, 0) << game.damage;
    notation::Workspace ws;
    ReadLine read;
    std::vector<LineStop> stops;
    ReadCounts counts;
    ASSERT_TRUE(read_game(game, ws, ReadOptions{}, read, stops, counts, error));
    EXPECT_TRUE(stops.empty());
    ConvertStats again;
    sink = std::fopen("/dev/null", "w");
    EXPECT_EQ(convert_text("out.pgn", out, Notation::kAlgebraic, sink, again), out);
    std::fclose(sink);
  }
}

}  // namespace
}  // namespace kly::pgn
