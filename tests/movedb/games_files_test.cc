// The games files: the packed main line gives every legal move back (also past the first 90
// places), kept games read back as they were kept after the files are closed and opened again,
// an equal game is found as kept, and damaged rows or stream text are reported, never trusted.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "chess/fen.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "movedb/game_moves.h"
#include "movedb/games_files.h"
#include "movedb/movedb_fixture.h"
#include "support/temp_cwd.h"

namespace kly::movedb {
namespace {

// Parses a FEN for a test. On failure the parser's error text goes into the failure report, but a
// default position is still returned.
chess::Position position(const char* fen) {
  chess::Position pos;
  std::string error;
  EXPECT_TRUE(chess::parse_fen(fen, pos, error)) << error;
  return pos;
}

// Each legal move of each position is packed, then unpacked against the same position. The
// unpacked move must equal the original, and the read offset must land on the end of the text, so
// one move's text is consumed exactly.
TEST(PackedMoves, EveryLegalMoveOfAPositionComesBack) {
  const struct {
    const char* name;
    const char* fen;
  } cases[] = {
      {"the start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      {"218 moves, places past 90 and 180", "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1"},
      {"castling both ways and en passant", "r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1"},
      {"promotions", "8/1P4k1/8/8/8/8/6K1/8 w - - 0 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const chess::Position pos = position(c.fen);
    const std::vector<chess::Move> legal = chess::legal_moves(pos);
    ASSERT_FALSE(legal.empty());
    for (const chess::Move& m : legal) {
      std::string packed;
      // pack_move appends to packed, which starts empty for each move, so the text holds only this
      // move.
      ASSERT_TRUE(pack_move(pos, m, packed));
      size_t at = 0;
      chess::Move back;
      ASSERT_TRUE(unpack_move(pos, packed, at, back)) << packed;
      EXPECT_TRUE(chess::same_move(back, m));
      EXPECT_EQ(at, packed.size());
      // Bytes above space and below 0x7F are printable and never blank, so a packed line survives
      // in a text stream.
      for (char ch : packed) EXPECT_TRUE(ch > ' ' && ch < 0x7F) << "printable, never blank";
    }
  }
}

// Fixed seeds give the same random games on every run. Each game plays up to 200 plies and stops
// early when no legal move is left. The whole line is then packed from the start position and
// unpacked again.
TEST(PackedMoves, RandomGamesRoundTripAndBadTextIsRefused) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    chess::Position pos = chess::start_position();
    std::vector<chess::Move> line;
    for (int ply = 0; ply < 200; ++ply) {
      const std::vector<chess::Move> legal = chess::legal_moves(pos);
      if (legal.empty()) break;
      // The remainder by the move count keeps the pick in range whatever the generator returns.
      line.push_back(legal[rng() % legal.size()]);
      chess::play(pos, line.back());
    }
    const std::string packed = pack_moves(chess::start_position(), line);
    std::vector<chess::Move> back;
    ASSERT_TRUE(unpack_moves(chess::start_position(), packed, back));
    ASSERT_EQ(back.size(), line.size());
    for (size_t i = 0; i < line.size(); ++i) EXPECT_TRUE(chess::same_move(back[i], line[i]));
  }
  std::vector<chess::Move> back;
  std::string packed;
  // A refused move leaves packed empty, so a failed pack appends nothing.
  EXPECT_FALSE(pack_move(chess::start_position(), chess::Move{12, 44, 0}, packed)) << "not legal";
  EXPECT_TRUE(packed.empty());
  // Each refused text is explained by its stream message. unpack_moves returns false instead of
  // yielding a partial line.
  EXPECT_FALSE(unpack_moves(chess::start_position(), "!~", back)) << "no place";
  EXPECT_FALSE(unpack_moves(chess::start_position(), "z", back)) << "place 89 of 20 moves";
  EXPECT_FALSE(unpack_moves(chess::start_position(), "{", back)) << "a second character missing";
}

// Runs in a temporary working folder, so the files named from "NB" are made there and go away with
// the test. One engine and one message recorder serve every GamesFiles made in a test.
class GamesFilesTest : public ::testing::Test {
 protected:
  // Builds the same game for the same n every time. The tags hold a value past thirty characters
  // plus a quote, a backslash and a tab. The termination is "1-0" for even n and "*" for odd n.
  // Move i is picked as (i*7+n) modulo the legal count, so n=0 takes the first legal move at ply
  // 0.
  KeptGame sample(int n) {
    KeptGame g;
    g.tags = {{"White", "Player " + std::to_string(n)},
              {"Event", "A long event name that runs past the thirty characters"},
              {"Custom", "quote \" backslash \\ tab\there"},
              {"Result", "1-0"}};
    g.termination = n % 2 == 0 ? "1-0" : "*";
    chess::Position pos = g.start;
    for (int i = 0; i < 10 + n; ++i) {
      const std::vector<chess::Move> legal = chess::legal_moves(pos);
      g.moves.push_back(legal[static_cast<size_t>(i * 7 + n) % legal.size()]);
      chess::play(pos, g.moves.back());
    }
    return g;
  }
  // Moves are compared with same_move rather than by ==.
  static void expect_same(const KeptGame& a, const KeptGame& b) {
    EXPECT_EQ(a.tags, b.tags);
    EXPECT_EQ(a.termination, b.termination);
    EXPECT_EQ(a.set_up, b.set_up);
    ASSERT_EQ(a.moves.size(), b.moves.size());
    for (size_t i = 0; i < a.moves.size(); ++i) EXPECT_TRUE(chess::same_move(a.moves[i], b.moves[i]));
  }
  // The open runs inside an ErrorFrame, so an engine error becomes a nonzero code and the frame's
  // message is added to the failure text.
  void open_files(GamesFiles& files, bool create) {
    engine::ErrorFrame frame(engine_, 0);
    ASSERT_EQ(frame.run([&] { files.open(paths_, create); }), 0)
        << (frame.message() ? frame.message() : "");
  }

  test::TempCwd folder_;
  engine::Engine engine_;
  testing::RecordedMessages messages_;
  DatabasePaths paths_ = database_paths("NB");
};

TEST_F(GamesFilesTest, KeptGamesReadBackAfterTheFilesAreOpenedAgain) {
  {
    GamesFiles files(engine_, messages_);
    open_files(files, true);
    // keep numbers games from 1 in the order they are kept.
    for (int n = 0; n < 30; ++n) EXPECT_EQ(files.keep(sample(n)), static_cast<uint32_t>(n + 1));
    // An equal game still waiting for the commit gives 0, and nothing reaches the table until
    // commit.
    EXPECT_EQ(files.keep(sample(3)), 0u) << "waiting for the commit counts as kept";
    EXPECT_EQ(files.count(), 0u) << "nothing is written before the commit";
    engine::ErrorFrame frame(engine_, 0);
    ASSERT_EQ(frame.run([&] { files.commit(); }), 0);
    EXPECT_EQ(files.count(), 30u);
    files.close();
  }
  GamesFiles files(engine_, messages_);
  open_files(files, false);
  EXPECT_TRUE(messages_.notices.empty()) << messages_.notices.front();
  ASSERT_EQ(files.count(), 30u);
  for (int n = 0; n < 30; ++n) {
    SCOPED_TRACE(n);
    KeptGame g;
    std::string problem;
    ASSERT_TRUE(files.read(static_cast<uint32_t>(n + 1), g, problem)) << problem;
    expect_same(g, sample(n));
    // find gives the number a game was kept under. The changed White tag below makes the game
    // unequal, so find gives 0.
    EXPECT_EQ(files.find(sample(n)), static_cast<uint32_t>(n + 1));
    EXPECT_EQ(files.summary(static_cast<uint32_t>(n + 1)).roster[4], "Player " + std::to_string(n));
  }
  KeptGame other = sample(4);
  other.tags[0].second = "Someone else";
  EXPECT_EQ(files.find(other), 0u);
  // The games table is a dBASE III table with the roster as fields.
  const std::string bytes = testing::bytes_of("NB.GMS");
  ASSERT_GT(bytes.size(), 64u);
  // A first byte of 0x03 is the dBASE III version byte for a table without memo file. "WHITE" is
  // found among the field names.
  EXPECT_EQ(bytes[0], 0x03);
  EXPECT_NE(bytes.find("WHITE"), std::string::npos);
}

TEST_F(GamesFilesTest, DamagedRowsAndTextAreReportedNotTrusted) {
  {
    GamesFiles files(engine_, messages_);
    open_files(files, true);
    files.keep(sample(1));
    files.keep(sample(2));
    files.commit();
    files.close();
  }
  // Game 1's moves hold a character of no place; game 2's row points past the stream.
  std::string stream = testing::bytes_of("NB.GML");
  const size_t colon = stream.find(':');
  ASSERT_NE(colon, std::string::npos);
  // Overwrites a character of game 1's move text with '~', which no place packs to.
  stream[colon + 2] = '~';
  testing::write_bytes("NB.GML", stream);
  std::string games = testing::bytes_of("NB.GMS");
  // Takes the second row as the last 153 bytes of the table. The +1 skips the row's leading
  // deletion-flag byte before the ten characters at 137.
  const size_t second_row = games.size() - 153;
  games.replace(second_row + 1 + 137, 10, "   9999999");
  testing::write_bytes("NB.GMS", games);
  std::remove("NB.GMX.clean");
  GamesFiles files(engine_, messages_);
  open_files(files, false);
  ASSERT_EQ(files.count(), 2u);
  KeptGame g;
  std::string problem;
  // A damaged game is reported through problem and read returns false. Number 3 is past the count
  // and is also refused.
  EXPECT_FALSE(files.read(1, g, problem));
  EXPECT_NE(problem.find("not a legal move"), std::string::npos) << problem;
  EXPECT_FALSE(files.read(2, g, problem));
  EXPECT_NE(problem.find("outside"), std::string::npos) << problem;
  EXPECT_FALSE(files.read(3, g, problem)) << "no game 3";
}

}  // namespace
}  // namespace kly::movedb
