// Looking positions up: reached by moves in either notation or by FEN, with the stored moves in
// the order they were stored, both notations, notes, and the lines of the notebook into the
// position (a transposition among them); a position with nothing stored; moves that name no
// position.
#include <gtest/gtest.h>

#include "exchange/lookup.h"
#include "exchange/notebook_fixture.h"
#include "chess/fen.h"
#include "support/temp_cwd.h"

namespace kly::exchange {
namespace {

using namespace pgn;

// One row of the lookup table: the position is reached either by FEN or by moves, and the expected
// moves, notes and lines are compared whole, in storage order.
struct Case {
  const char* name;
  const char* fen;    // or nullptr: moves
  const char* moves;
  std::vector<std::string> algebraic, descriptive;  // stored moves, in storage order
  // Notes run parallel to the stored moves, one per move, with "" where a move has none.
  std::vector<std::string> notes;
  std::vector<std::string> lines;                   // algebraic lines, "*" after the given one
};

// One notebook holds the repertoire for every case, and each case compares the whole lookup
// result. The hand-typed case reaches the same position as 1. e4 e5 2. Nf3 Nc6 and so expects the
// same two lines, with the first one starred.
TEST(Lookup, PositionsByMovesAndFen) {
  test::TempCwd cwd;
  testing::TestNotebook nb("REP");
  nb.import(testing::kRepertoire);
  const Case cases[] = {
      {"start by FEN", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr,
       {"e4", "Nf3", "h4"}, {"P-K4", "N-KB3", "P-KR4"}, {"King pawn", "Reti", ""}, {}},
      {"start by no moves", nullptr, "", {"e4", "Nf3", "h4"}, {"P-K4", "N-KB3", "P-KR4"},
       {"King pawn", "Reti", ""}, {}},
      {"algebraic, main line before its variation", nullptr, "1. e4", {"e5", "c5"},
       {"P-K4", "P-QB4"}, {"", ""}, {"1. e4 *"}},
      {"descriptive", nullptr, "P-K4", {"e5", "c5"}, {"P-K4", "P-QB4"}, {"", ""}, {"1. e4 *"}},
      {"transposition, asked by the main line", nullptr, "1. e4 e5 2. Nf3", {"Nc6", "Nf6"},
       {"N-QB3", "N-KB3"}, {"", ""}, {"1. e4 e5 2. Nf3 *", "1. Nf3 e5 2. e4"}},
      {"transposition, asked by the other line", nullptr, "N-KB3 P-K4 P-K4", {"Nc6", "Nf6"},
       {"N-QB3", "N-KB3"}, {"", ""}, {"1. e4 e5 2. Nf3", "1. Nf3 e5 2. e4 *"}},
      {"transposition asked by a line the notebook lacks", nullptr, "1. Nf3 Nc6 2. e4 e5",
       {"Bb5", "d4"}, {"B-N5", "P-Q4"}, {"", ""},
       {"1. e4 e5 2. Nf3 Nc6", "1. Nf3 e5 2. e4 Nc6"}},
      {"by FEN after the transposition", "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
       nullptr, {"Bb5", "d4"}, {"B-N5", "P-Q4"}, {"", ""},
       {"1. e4 e5 2. Nf3 Nc6", "1. Nf3 e5 2. e4 Nc6"}},
      {"a result entry", nullptr, "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O",
       {"RESIGN"}, {"RESIGN"}, {""},
       {"1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O *",
        "1. Nf3 e5 2. e4 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O"}},
      {"en passant and promotion on the way", nullptr, "h4 g5 hxg5 h5 gxh6 Nf6 h7 Rg8",
       {"hxg8=N"}, {"PxR=N"}, {""}, {"1. h4 g5 2. hxg5 h5 3. gxh6 Nf6 4. h7 Rg8 *"}},
      {"nothing stored", nullptr, "1. d4", {}, {}, {}, {}},
      {"hand-typed forms, as import reads them", nullptr, "1. e2e4, e7-e5 2. Kt-KB3 ..Nc6",
       {"Bb5", "d4"}, {"B-N5", "P-Q4"}, {"", ""},
       {"1. e4 e5 2. Nf3 Nc6 *", "1. Nf3 e5 2. e4 Nc6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chess::Position pos;
    std::vector<chess::MoveRecord> line;
    std::string error;
    // A FEN gives no line, so `line` stays empty and no expected line carries "*", as the two FEN
    // cases show.
    if (c.fen) {
      ASSERT_TRUE(chess::parse_fen(c.fen, pos, error)) << error;
    } else {
      ASSERT_TRUE(position_of_line(c.moves, pos, line, error)) << error;
    }
    // No case has more than two lines into its position, so a limit of 10 keeps them all and
    // `more_lines` stays 0.
    LookupResult r = lookup_position(nb.db(), pos, line, 10);
    std::vector<std::string> alg, desc, notes, lines;
    for (const LookupMove& m : r.moves) {
      alg.push_back(m.algebraic);
      desc.push_back(m.descriptive);
      notes.push_back(m.note);
    }
    // Appending " *" to the given line lets one string hold both the line and its given flag.
    for (const LookupLine& l : r.lines) lines.push_back(l.algebraic + (l.given ? " *" : ""));
    EXPECT_EQ(alg, c.algebraic);
    EXPECT_EQ(desc, c.descriptive);
    EXPECT_EQ(notes, c.notes);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(r.more_lines, 0);
  }
}

// The position after e4 e5 Nf3 has two lines into it, 1. e4 e5 2. Nf3 and 1. Nf3 e5 2. e4. With a
// limit of 1, one line is kept and the other is counted in `more_lines`.
TEST(Lookup, TextJsonAndTheLimitOnLines) {
  test::TempCwd cwd;
  testing::TestNotebook nb("REP");
  nb.import(testing::kRepertoire);
  chess::Position pos;
  std::vector<chess::MoveRecord> line;
  std::string error;
  ASSERT_TRUE(position_of_line("e4 e5 Nf3", pos, line, error)) << error;
  LookupResult r = lookup_position(nb.db(), pos, line, 1);
  EXPECT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.more_lines, 1);
  const std::string text = lookup_text(r);
  EXPECT_NE(text.find("(Black to move)"), std::string::npos) << text;
  EXPECT_NE(text.find("  Nc6     N-QB3\n"), std::string::npos) << text;
  // The text shows the given line first, its descriptive form in parentheses and the "[the line
  // given]" mark, then "and 1 more" for the counted line.
  EXPECT_NE(text.find("  1. e4 e5 2. Nf3  (1. P-K4 P-K4 2. N-KB3)  [the line given]\n  and 1 more\n"),
            std::string::npos)
      << text;
  const std::string json = lookup_json(r);
  // Nf6 is a real move, so its JSON object carries "result": false.
  EXPECT_NE(json.find("{\"algebraic\": \"Nf6\", \"descriptive\": \"N-KB3\", \"note\": \"\", "
                      "\"result\": false}"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"given\": true"), std::string::npos) << json;
  EXPECT_NE(json.find("\"more_lines\": 1}"), std::string::npos) << json;
  // A note with a quote and a backslash is escaped.
  ASSERT_TRUE(position_of_line("", pos, line, error));
  // e4 already has the repertoire's note "King pawn", while a3 is a new move whose note holds a
  // quote and a backslash.
  nb.import("1. e4 {ignored: e4 has its note} *\n\n1. a3 {say \"hi\" \\ there} *");
  r = lookup_position(nb.db(), pos, line, 10);
  // In the expected JSON the quote becomes \" and the backslash becomes \\.
  EXPECT_NE(lookup_json(r).find("\"note\": \"say \\\"hi\\\" \\\\ there\""), std::string::npos)
      << lookup_json(r);
}

// FEN texts the reader refuses are tested with the chess rules.
TEST(Lookup, InputThatNamesNoPosition) {
  // Each bad case pairs an input with a fragment that the error text must contain.
  struct Bad {
    const char* name;
    const char* text;
    const char* error;
  };
  // The error names the refused move with its number, and a Black move is written "2...", counted
  // from the moves before it.
  const Bad cases[] = {
      {"illegal move", "1. e4 e5 2. Ke3", "move 2. Ke3:"},
      {"black's move", "e4 Nf6 Nc3 Ng3", "move 2... Ng3:"},
      {"not a move", "e4 hello", "move 1... hello:"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    chess::Position pos;
    std::vector<chess::MoveRecord> line;
    std::string error;
    // The failure must come back as false, with the reason written into `error`.
    EXPECT_FALSE(position_of_line(c.text, pos, line, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace kly::exchange
