// Both parsers and both grammars: what each text is read as, and what is refused.
#include <gtest/gtest.h>

#include "notation/grammar.h"
#include "notation/notation_fixture.h"

namespace kly::notation {
namespace {

using testing::parse_typed;
using testing::summary;
using testing::TestPosition;

// One row of the parse table. When the expected parser is '-', the reading is left "" and is never
// compared.
struct ParseCase {
  const char* name;
  const char* typed;
  char parser;          // 'D', 'A' or '-'
  // The reading is piece (hex), wing, file and rank, with blanks shown as dots. For example,
  // "1...-0.K4" reads as source pawn (1) with no wing, file or rank, connector '-', and target
  // piece 0 on file K, rank 4.
  const char* reading;  // summary of the parsed move when taken
};

// Read from the start position with White to move; en passant texts after d7-d5 with a White
// pawn on e5.
const ParseCase kParseCases[] = {
    {"lower case descriptive", "p-k4", 'D', "1...-0.K4"},
    {"upper case descriptive", "P-K4", 'D', "1...-0.K4"},
    {"mixed case descriptive", "P-k4", 'D', "1...-0.K4"},
    {"algebraic pawn move", "e4", 'A', "1...-0.e4"},
    {"capital file is neither", "E4", '-', ""},
    {"knight to the king's bishop three", "N-KB3", 'D', "3...-0KB3"},
    {"queen's rook", "QR-Q1", 'D', "4Q..-0.Q1"},
    {"king's pawn", "KP-K4", 'D', "1.K.-0.K4"},
    {"rook pawn of the queen's side", "QRP-R3", 'D', "1QR.-0.R3"},
    {"source rank after a slash", "R/1-K1", 'D', "4..1-0.K1"},
    {"source file after a slash", "R/Q-K1", 'D', "4.Q.-0.K1"},
    {"source file and rank after a slash", "N/K5-B3", 'D', "3.K5-0.B3"},
    {"takes a pawn", "NxP", 'D', "3...x1..."},
    {"takes the queen's rook", "NxQR", 'D', "3...x4Q.."},
    {"takes the queen's rook's pawn", "NxQRP", 'D', "3...x1QR."},
    {"takes a pawn on the fifth rank", "NxP/5", 'D', "3...x1..5"},
    {"takes the king's pawn", "PxKP", 'D', "1...x1.K."},
    {"takes the pawn on K5", "PxP/K5", 'D', "1...x1.K5"},
    {"first X only is the capture mark", "NXPXP", '-', ""},
    {"five-character capture target", "NxP/QB4", '-', ""},
    {"prefix with no target", "P-K", '-', ""},
    {"ends with its connector", "P-", '-', ""},
    {"no connector", "KBP", '-', ""},
    {"character after an end entry", "P-K44", '-', ""},
    {"castling king's side", "O-O", 'D', "castle K"},
    {"castling in lower case", "o-o", 'D', "castle K"},
    {"castling queen's side", "O-O-O", 'D', "castle Q"},
    {"castling with zeros", "0-0", '-', ""},
    {"draw", "draw", 'D', "result 60/3"},
    {"drawn", "DRAWN", 'D', "result 60/3"},
    {"draw agreed", "Draw agrd", 'D', "result 60/3"},
    {"too short for draw", "DRA", '-', ""},
    {"checkmate", "checkmate", 'D', "result 40/1"},
    {"stalemate", "Stalemate", 'D', "result 20/2"},
    {"resigns", "resigns", 'D', "result 20/4"},
    {"forfeit", "FORFEIT", 'D', "result 10/5"},
    {"knight to f3", "Nf3", 'A', "3..._0.f3"},
    {"knight takes", "Nxf3", 'A', "3...x0.f3"},
    {"pawn takes", "exd5", 'A', "1.e.x0.d5"},
    {"short pawn capture", "ed5", 'A', "1.e.x0.d5"},
    {"knight of the b-file", "Nbd2", 'A', "3.b._0.d2"},
    {"rook of the first rank", "R1e2", 'A', "4..1_0.e2"},
    {"rook of the first rank takes", "R1xe2", 'A', "4..1x0.e2"},
    {"knight of the b-file takes", "Nbxd2", 'A', "3.b.x0.d2"},
    {"full source square", "Ng1f3", 'A', "3.g1_0.f3"},
    {"full source square takes", "Ng1xf3", 'A', "3.g1x0.f3"},
    {"bishop, case matters", "Bb5", 'A', "2..._0.b5"},
    {"capture followed by blanks", "exd5   ", '-', ""},
    {"algebraic seven characters", "Ng1xf3a", '-', ""},
};

// Each case gets a fresh start position and workspace, so nothing read for one text carries into
// the next. parse_typed tries the descriptive parser first, so a text both parsers accept is
// reported as 'D'.
TEST(Parsers, Table) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.name);
    TestPosition pos("start");
    Workspace ws;
    char parser = parse_typed(pos.g, ws, c.typed);
    EXPECT_EQ(parser, c.parser);
    // The reading is checked only when the expected parser took the text. Otherwise ws.parsed
    // holds whatever the other parser left there, and comparing it would only add a second
    // failure.
    if (parser == c.parser && parser != '-') {
      EXPECT_EQ(summary(ws.parsed), c.reading);
    }
  }
}

// Checks three things for each en passant text: which parser took it, the summary, the move text
// left in ws.move, and that exactly one source pawn was found.
TEST(Parsers, EnPassantTexts) {
  struct Case {
    const char* name;
    const char* typed;
    char parser;
    const char* reading;
    const char* move_text;
  };
  // A descriptive reading carries no source file, so its summary is "ep" followed by two blanks.
  // Algebraic readings take the file from the typed text. The descriptive word is stored as "PxP
  // ep" whatever its case; algebraic texts are kept as typed.
  const Case cases[] = {
      {"descriptive word", "PxP EP", 'D', "ep  ", "PxP ep"},
      {"descriptive word in lower case", "pxp ep", 'D', "ep  ", "PxP ep"},
      {"algebraic with a blank", "exd6 ep", 'A', "ep e", "exd6 ep"},
      {"algebraic run together", "exd6ep", 'A', "ep e", "exd6ep"},
      {"algebraic with dots", "exd6 e.p.", 'A', "ep e", "exd6 e.p."},
      {"anything containing EP", "xyEPz", 'A', "ep  ", "xyEPz"},
      {"descriptive word needs its blank", "PxPep", 'A', "ep  ", "PxPep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The White pawn on e5 stands beside the Black pawn on d5. Recording d7-d5 as the move before
    // supplies the pawn double step that en passant is read against.
    TestPosition pos("Pe5 pd5");
    pos.move_before('p', "d7", "d5");
    Workspace ws;
    EXPECT_EQ(parse_typed(pos.g, ws, c.typed), c.parser);
    EXPECT_EQ(testing::summary(ws.parsed), c.reading);
    EXPECT_STREQ(ws.move, c.move_text);
    EXPECT_EQ(ws.parsed.source.count, 1);
  }
}

// The same two texts are refused in three positions: one with no pawn move before, one where a
// knight made the move before, and one with no move list.
TEST(Parsers, EnPassantNeedsAPawnMoveBefore) {
  for (const char* typed : {"PxP ep", "exd6ep"}) {
    SCOPED_TRACE(typed);
    TestPosition first("start");  // the move before is the header row: no pawn letter
    Workspace ws;
    EXPECT_EQ(parse_typed(first.g, ws, typed), '-');
    TestPosition knight("Pe5 nd5");
    knight.move_before('n', "c7", "d5");
    EXPECT_EQ(parse_typed(knight.g, ws, typed), '-');
    TestPosition none("Pe5 pd5");
    // With the move list cleared there is no move before to test, so both texts must come back as
    // '-'.
    none.g.moves = nullptr;
    EXPECT_EQ(parse_typed(none.g, ws, typed), '-');
  }
}

// Black is to move after White's d2-d4. The en passant source takes the colour opposite to that
// move's mover, which here is the Black pawn on e4, the only pawn beside d4.
TEST(Parsers, EnPassantSourceIsTheOtherColourOfTheMoveBefore) {
  TestPosition pos("pe4 Pd4 Pe2", chess::kBlack);
  pos.move_before('P', "d2", "d4");
  Workspace ws;
  ASSERT_EQ(parse_typed(pos.g, ws, "PxP ep"), 'D');
  EXPECT_EQ(ws.parsed.source.piece, chess::kPawn | chess::kBlack);
  ASSERT_EQ(ws.parsed.source.count, 1);
  EXPECT_EQ(ws.parsed.source.squares[0], testing::sq("e4"));
}

// The grammars check only the character sequence, with no position. Prefixes such as "P-K" and
// "QRP" pass the descriptive grammar even though the full parser refuses "P-K". Trailing blanks
// after "exd5" pass the algebraic grammar.
TEST(Grammar, AcceptsPrefixesAndRefusesStrayCharacters) {
  struct Case {
    const char* text;
    bool desc, alg;
  };
  const Case cases[] = {
      {"P-K", true, false},   {"P-", false, false},  {"P-K4", true, false},
      {"P-K44", false, false}, {"QRP", true, false}, {"KNP-K", true, false},
      {"e4", false, true},    {"e", false, false},   {"exd5  ", false, true},
      {"Nf3", false, true},   {"N", false, false},   {"x", false, false},
      {"", false, false},     {"PxQRP", true, false}, {"PxQRPP", false, false},
      {"P/QB4", false, false}, {"NxP/QB4", false, false}, {"R/1-K1", true, false},
  };
  // Every text is checked against both grammars, so these rows also show that no text here is
  // taken by both.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(grammar_accepts(kDescGrammar, c.text), c.desc);
    EXPECT_EQ(grammar_accepts(kAlgGrammar, c.text), c.alg);
  }
}

// PIECETYPE maps "PBNRQK" to 1 through 6 in that order. Any other character, including lower case
// letters and the NUL character, gives 0x50.
TEST(Parsers, PieceType) {
  const char* letters = "PBNRQK";
  for (int i = 0; i < 6; ++i) EXPECT_EQ(PIECETYPE(letters[i]), i + 1);
  for (char c : {'p', 'X', '/', ' ', '\0'}) EXPECT_EQ(PIECETYPE(c), 0x50) << int(c);
}

}  // namespace
}  // namespace kly::notation
