// Hand-typed files and printed books: each form players write is read into the moves it
// stands for (one row per form), ambiguous moves are settled by the rest of their line, and a
// comment before a line's first move opens that move's note.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pgn/game_replay.h"
#include "pgn/move_forms.h"
#include "pgn/pgn_reader.h"

namespace kly::pgn {
namespace {

std::string trimmed(const char* field) {
  std::string s(field);
  const size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

// The moves read, as stored (standard texts), variations in brackets: "e4 e5(c5 Nf3) Nf3".
std::string render(const ReadLine& line) {
  std::string out;
  for (const ReadMove& m : line.moves) {
    if (!out.empty()) out += ' ';
    out += trimmed(m.rec.AN);
    for (const ReadLine& v : m.variations) out += "(" + render(v) + ")";
  }
  for (const ReadLine& v : line.stop_variations) out += " (" + render(v) + ")";
  return out;
}

struct Replayed {
  PgnGame game;
  ReadLine read;
  std::vector<LineStop> stops;
  ReadCounts counts;
  int got = 0;
};

Replayed replay(const std::string& text) {
  Replayed r;
  PgnReader reader(text);
  PgnError error;
  r.got = reader.next(r.game, error);
  EXPECT_EQ(r.got, 1) << error.message;
  if (r.got != 1) return r;
  notation::Workspace ws;
  EXPECT_TRUE(read_game(r.game, ws, ReadOptions{}, r.read, r.stops, r.counts, error))
      << error.message;
  return r;
}

TEST(RealPgn, EachFormReadsItsMoves) {
  struct Case {
    const char* name;
    const char* text;
    long stored;        // moves read, variations included
    const char* moves;  // as stored
  } cases[] = {
      // Commas and stray punctuation.
      {"commas after moves", "1. e4, e5 2. Nf3, Nc6 *", 4, "e4 e5 Nf3 Nc6"},
      {"commas in a variation", "1. e4 e5 (1... c5 2. Bc4, Nf6 3. d3, g6) 2. Nf3 *", 8,
       "e4 e5(c5 Bc4 Nf6 d3 g6) Nf3"},
      {"comma after a NAG", "1. e4 e5 2. Nf3 $1, Nc6 (2... d6 $2, 3. d4) 3. Bb5 *", 7,
       "e4 e5 Nf3 Nc6(d6 d4) Bb5"},
      {"stop after a move", "1. e4. e5. 2. Nf3 *", 3, "e4 e5 Nf3"},
      // Move numbers.
      {"number, blank, two dots", "1. e4 e5 2. Nf3 Nc6 (2. ..Nf6 3. Nc3) 3. Bb5 *", 7,
       "e4 e5 Nf3 Nc6(Nf6 Nc3) Bb5"},
      {"dots apart from the number", "1. e4 1. ... e5 2. Nf3 2 ... Nc6 *", 4, "e4 e5 Nf3 Nc6"},
      {"typographic dots", "1. e4 1\u2026 e5 *", 2, "e4 e5"},
      // Long and coordinate algebraic.
      {"coordinates", "1. e2e4 e7e5 2. g1f3 b8c6 *", 4, "e4 e5 Nf3 Nc6"},
      {"long algebraic", "1. e2-e4 e7-e5 2. Ng1-f3 Nb8-c6 3. Nf3xe5 Nc6xe5 *", 6,
       "e4 e5 Nf3 Nc6 Nf3xe5 Nc6xe5"},  // the program reads "Ng1xf3" as typed
      {"knight to d7", "1. d2-d4 d7-d5 2. c2-c4 Nb8-d7 *", 4, "d4 d5 c4 Nd7"},
      {"pawn capture with both squares", "1. e4 d5 2. e4xd5 Qd8xd5 3. Nb1-c3 *", 5,
       "e4 d5 exd5 Qd8xd5 Nc3"},
      {"pieces named by their square", "1. d4 e5 2. dxe5 d6 3. exd6 d8xd6 4. d1xd6 c7xd6 *", 8,
       "d4 e5 dxe5 d6 exd6 Qxd6 Qxd6 cxd6"},
      {"colon captures", "1. e4 d5 2. e4:d5 Qd8:d5 3. Nc3 Qa5 4. Bc4 e6 5. B:e6 *", 9,
       "e4 d5 exd5 Qd8xd5 Nc3 Qa5 Bc4 e6 Bxe6"},
      {"castling by the king's squares", "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. e1g1 *", 7,
       "e4 e5 Nf3 Nc6 Bc4 Bc5 O-O"},
      // Case and letters.
      {"lower-case pieces", "1. e4 e5 2. nf3 nc6 3. bb5 a6 4. ba4 nf6 *", 8,
       "e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6"},
      {"pawn letter", "1. Pe4 Pe5 2. Nf3 Pd6 *", 4, "e4 e5 Nf3 d6"},
      {"lower-case promotion", "1. h4 g5 2. hxg5 h5 3. g6 h4 4. g7 h3 5. gxh8=q *", 9,
       "h4 g5 hxg5 h5 g6 h4 g7 h3 gxh8"},
      {"coordinate promotion", "1. h4 g5 2. hxg5 h5 3. g6 h4 4. g7 h3 5. g7h8q *", 9,
       "h4 g5 hxg5 h5 g6 h4 g7 h3 gxh8"},
      {"all twelve figurines",
       "1. \u2659e4 \u265Fe5 2. \u2658f3 \u265Ec6 3. \u2657c4 \u265Dc5 4. \u2655e2 \u265Be7 "
       "5. \u2654d1 \u265Ad8 6. \u2656e1 \u265Ef6 7. \u2658c3 \u265Ce8 *",
       14, "e4 e5 Nf3 Nc6 Bc4 Bc5 Qe2 Qe7 Kd1 Kd8 Re1 Nf6 Nc3 Re8"},
      {"draw as 1/2", "1. e4 e5 1/2", 2, "e4 e5"},
      // Printed books.
      {"Kt for the knight, Castles",
       "1. P-K4 P-K4 2. Kt-KB3 Kt-QB3 3. B-Kt5 P-QR3 4. BxKt QPxB 5. Castles P-B3 *", 10,
       "e4 e5 Nf3 Nc6 Bb5 a6 Bxc6 dxc6 O-O f6"},
      {"Castles QR and Castles (QR)",
       "1. P-Q4 P-Q4 2. Kt-QB3 Kt-QB3 3. B-B4 B-B4 4. Q-Q2 Q-Q2 5. Castles QR Castles (QR) *", 10,
       "d4 d5 Nc3 Nc6 Bf4 Bf5 Qd2 Qd7 O-O-O O-O-O"},
      {"captures spelled apart", "1. P-K4 P-Q4 2. P x P Q x P 3. Kt - QB3 Q-QR4 *", 6,
       "e4 d5 exd5 Qxd5 Nc3 Qa5"},
      {"capture with a colon", "1. P-K4 P-Q4 2. P:P Q:P *", 4, "e4 d5 exd5 Qxd5"},
      {"capture joined on one side", "1. P-K4 P-Q4 2. Px P QxP *", 4, "e4 d5 exd5 Qxd5"},
      {"bracketed source rank", "1. P-Q4 P-Q4 2. Kt-KB3 Kt-KB3 3. Kt(1)-Q2 P-K3 *", 6,
       "d4 d5 Nf3 Nf6 Nbd2 e6"},
      {"descriptive with typographic dash", "1. P\u2013K4 P\u2014K4 *", 2, "e4 e5"},
      // Ambiguous in the source: the rest of the line settles it.
      {"ambiguous, settled by the next move", "1. d4 d5 2. Nf3 Nf6 3. Nd2 e6 4. Nc3 *", 7,
       "d4 d5 Nf3 Nf6 Nfd2 e6 Nc3"},
      {"ambiguous descriptive, settled", "1. P-Q4 P-Q4 2. N-KB3 N-KB3 3. N-Q2 P-K3 4. N-QB3 *",
       7, "d4 d5 Nf3 Nf6 Nfd2 e6 Nc3"},
      {"ambiguous in a variation", "1. d4 d5 2. Nf3 Nf6 (2... e6 3. Nd2 Nf6 4. Nc3) 3. e3 *", 9,
       "d4 d5 Nf3 Nf6(e6 Nfd2 Nf6 Nc3) e3"},
      {"ambiguous, both candidates go on", "1. d4 d5 2. Nf3 Nf6 3. Nd2 e6 4. e4 *", 4,
       "d4 d5 Nf3 Nf6"},
      {"ambiguous, neither goes on", "1. d4 d5 2. Nf3 Nf6 3. Nd2 e6 4. Ke3 *", 4,
       "d4 d5 Nf3 Nf6"},
      {"ambiguous twice, each settled", "1. d4 d5 2. Nf3 Nf6 3. Nd2 Nd7 4. Nc3 Nc6 *", 8,
       "d4 d5 Nf3 Nf6 Nfd2 Nfd7 Nc3 Nc6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Replayed r = replay(c.text);
    EXPECT_EQ(count_moves(r.read), c.stored);
    EXPECT_EQ(render(r.read), c.moves);
  }
}

TEST(RealPgn, DrawWrittenShortIsTheDrawResult) {
  EXPECT_EQ(replay("1. e4 e5 1/2").game.result, "1/2-1/2");
  EXPECT_EQ(replay("1. e4 e5 \u00BD-\u00BD").game.result, "1/2-1/2");
}

// A settled move is reported with its line and move; a move still ambiguous stops its line.
TEST(RealPgn, SettledMovesAreReported) {
  Replayed r = replay("1. d4 d5 2. Nf3 Nf6\n3. Nd2 e6 4. Nc3 *");
  ASSERT_EQ(r.counts.resolved.size(), 1u);
  EXPECT_EQ(r.counts.resolved[0].line, 2);
  EXPECT_EQ(r.counts.resolved[0].move, "3. Nd2");
  EXPECT_EQ(r.counts.resolved[0].taken, "Nfd2 (KN-Q2)");
  EXPECT_TRUE(r.stops.empty());
  Replayed open = replay("1. d4 d5 2. Nf3 Nf6 3. Nd2 e6 4. e4 *");
  EXPECT_TRUE(open.counts.resolved.empty());
  ASSERT_EQ(open.stops.size(), 1u);
  EXPECT_EQ(open.stops[0].move, "3. Nd2");
  EXPECT_EQ(open.stops[0].reason, "ambiguous here");
}

// A comment before a line's first move opens that move's note, after its glyphs and before its
// own comment; one before a line with no move read is counted.
TEST(RealPgn, CommentBeforeTheFirstMoveIsKept) {
  struct Case {
    const char* name;
    const char* text;
    const char* first_note;      // the note of the main line's first move
    const char* variation_note;  // the note of the first variation's first move, or nullptr
    long counted;
  } cases[] = {
      {"main line", "{Opening} 1. e4 {best} e5 *", "Opening best", nullptr, 0},
      {"after the glyphs", "{Opening} 1. e4 $1 {best} e5 *", "! Opening best", nullptr, 0},
      {"variation", "1. e4 e5 (1... {Sicilian} c5) *", "", "Sicilian", 0},
      {"two comments", "{A} {B} 1. e4 *", "A B", nullptr, 0},
      {"before a move that cannot be read", "1. e4 e5 ({lost} 1... Ke7 Nf3) *", "", nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Replayed r = replay(c.text);
    ASSERT_FALSE(r.read.moves.empty());
    EXPECT_EQ(r.read.moves[0].note, c.first_note);
    if (c.variation_note != nullptr) {
      ASSERT_FALSE(r.read.moves[1].variations.empty());
      ASSERT_FALSE(r.read.moves[1].variations[0].moves.empty());
      EXPECT_EQ(r.read.moves[1].variations[0].moves[0].note, c.variation_note);
    }
    EXPECT_EQ(r.counts.lead_comments, c.counted);
  }
}

// The symbol rewrites, position-free.
TEST(RealPgn, PlainMoveSymbols) {
  struct Case {
    const char* written;
    const char* plain;
  } cases[] = {
      {"Kt-KB3", "N-KB3"}, {"QKtxP", "QNxP"}, {"P:P", "PxP"},
      {"\u2658f3", "Nf3"}, {"\u265Bxd1", "Qxd1"}, {"e4\u00D7d5", "e4xd5"},
      {"P\u2212K4", "P-K4"}, {"Nf3", "Nf3"}, {"O-O", "O-O"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(plain_move_symbol(c.written), c.plain);
  }
}

}  // namespace
}  // namespace kly::pgn
