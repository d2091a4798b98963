/*
 * Checks read_move, which reads one move text (standard or descriptive, with its promotion letter
 * and en passant mark held apart in a PgnMove) at a position reached by playing a line, and either
 * fills a MoveRecord or returns an error text. It also checks read_result_word, which records a
 * result word instead of a move. Each test is table-driven, with SCOPED_TRACE naming the failing
 * case.
 */
#include "pgn/move_reader.h"

#include <gtest/gtest.h>

#include "pgn/pgn_fixture.h"

namespace kly::pgn {
namespace {

using testing::play_line;

struct Read {
  bool ok;
  chess::MoveRecord rec;
  std::string error;
};

// Plays `line` from the start through the fixture's play_line, which fails the test on an
// unreadable move. It then reads `text` with a fresh Workspace. The move that read_move produces
// is discarded; only the flag, the record and the error are kept.
Read read_after(const std::string& line, const std::string& text, char promotion = 0,
                bool ep_mark = false) {
  ReadPoint at = play_line(line);
  notation::Workspace ws;
  PgnMove m;
  m.text = text;
  m.promotion = promotion;
  m.ep_mark = ep_mark;
  Read r;
  chess::Move move;
  r.ok = read_move(at, ws, m, r.rec, move, r.error);
  return r;
}

// Moves are stored as a typed move is: squares, both notations, flag word, piece letters.
TEST(MoveReader, RecordsAsTyped) {
  // Expected fields are the fixed-width texts as stored, blanks included: dn is ten characters
  // ("N-KB3" plus five blanks) and an is six ("Nf3" plus three). A field off by one blank fails.
  struct Case {
    const char* name;
    const char* line;
    const char* text;
    char promotion;
    bool ep_mark;
    const char* src;
    const char* dst;
    const char* dn;
    const char* an;
    const char* flag;
    const char* pm_pc;
  } cases[] = {
      {"standard text kept", "", "Nf3", 0, false, "61", "4c", "N-KB3     ", "Nf3   ", "00000", "N "},
      {"descriptive text kept", "", "P-K4", 0, false, "55", "41", "P-K4      ", "e4    ", "00000", "P "},
      {"knight pinned: standard", "d4 e6 e4 Bb4+ Nc3 d6", "Ne2", 0, false, "61", "55",
       "KN-K2     ", "Nge2  ", "00000", "N "},
      {"knight pinned: descriptive", "d4 e6 e4 Bb4+ Nc3 d6", "N-K2", 0, false, "61", "55",
       "KN-K2     ", "Nge2  ", "00000", "N "},
      {"en passant as a plain capture", "e4 a6 e5 d5", "exd6", 0, false, "37", "2c", "PxP ep    ",
       "exd6ep", "06000", "P "},
      {"en passant in descriptive", "e4 a6 e5 d5", "PxP", 0, true, "37", "2c", "PxP ep    ",
       "exd6ep", "06000", "P "},
      {"descriptive capture that can only be en passant", "e4 a6 e5 d5", "PxP", 0, false, "37",
       "2c", "PxP ep    ", "exd6ep", "06000", "P "},
      {"promotion by capture", "h4 g5 hxg5 Nf6 gxf6 h5 fxe7 h4", "exd8", 'N', false, "23", "18",
       "PxQ       ", "exd8  ", "00200", "Pq"},
      {"descriptive promotion", "h4 g5 hxg5 Nf6 gxf6 h5 fxe7 h4", "PxQ", 'Q', false, "23", "18",
       "PxQ       ", "exd8  ", "00600", "Pq"},
      {"king side castling", "e4 e5 Nf3 Nc6 Bc4 Bc5", "O-O", 0, false, "5f", "62", "O-O       ",
       "O-O   ", "01000", "KR"},
      {"queen side castling, black", "d4 d5 Nc3 Nc6 Bf4 Bf5 Qd2 Qd7 O-O-O", "O-O-O", 0, false, "19", "15",
       "O-O-O     ", "O-O-O ", "00800", "kr"},
  };
  // Paired cases (pinned knight, en passant) type the same move in both notations and expect
  // identical records, since the record carries both texts whichever one was read.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read r = read_after(c.line, c.text, c.promotion, c.ep_mark);
    // An ASSERT here ends the whole test, so the cases after a refused move are not checked.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_STREQ(r.rec.SRC, c.src);
    EXPECT_STREQ(r.rec.DST, c.dst);
    EXPECT_STREQ(r.rec.DN, c.dn);
    EXPECT_STREQ(r.rec.AN, c.an);
    EXPECT_STREQ(r.rec.FLAG, c.flag);
    // PM and PC are compared joined: "Pq" is PM "P" with PC "q", and castling gives "KR" or "kr".
    EXPECT_EQ(std::string(r.rec.PM) + r.rec.PC, c.pm_pc);
    // No case carries a note, so the note number stays all zeros.
    EXPECT_STREQ(r.rec.NOTENUM, "00000");
  }
}

// Error texts are compared exactly, so rewording a message in the reader breaks these cases.
TEST(MoveReader, RefusedMoves) {
  struct Case {
    const char* name;
    const char* line;
    const char* text;
    char promotion;
    const char* error;
  } cases[] = {
      {"no such move", "", "Nf4", 0, "not a legal move"},
      {"not a move at all", "", "Zz9", 0, "not a move"},
      {"too long", "", "Nf3xxxxxxxxx", 0, "not a move"},
      {"result word", "", "DRAW", 0, "a result word, not a move"},
      {"leaves the king in check", "e4 f5 Qh5+", "Nf6", 0, "not a legal move"},
      {"both knights legal", "d4 d5 Nf3 Nf6", "Nd2", 0, "ambiguous here"},
      {"promotion without a piece", "h4 g5 hxg5 Nf6 gxf6 h5 fxe7 h4", "exd8", 0,
       "needs its promotion piece (=Q, =R, =B or =N)"},
      {"piece on a plain move", "", "e4", 'Q', "not a promotion"},
      {"castling through the pieces", "", "O-O", 0, "not a legal move"},
      {"castling out of check", "d4 e6 e4 d5 Nf3 Nf6 Bd3 Bb4+", "O-O", 0, "not a legal move"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read r = read_after(c.line, c.text, c.promotion);
    // EXPECT, not ASSERT, so every case still has its message compared.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  }
}

// After "e4 e5" White is to move, so TURN is "W"; DN is padded to ten like a move's.
TEST(MoveReader, ResultWords) {
  ReadPoint at = play_line("e4 e5");
  notation::Workspace ws;
  chess::MoveRecord rec;
  ASSERT_TRUE(read_result_word(at, ws, "RESIGNS", rec));
  EXPECT_STREQ(rec.DN, "RESIGNS   ");
  EXPECT_STREQ(rec.FLAG, "00020");
  EXPECT_STREQ(rec.TURN, "W");
  // Case matters ("Resigns" is refused), as do a prefix of a word ("DRA"), an over-long text and
  // the empty text. Only the return value is checked for these.
  for (const char* not_word : {"", "Resigns", "DRA", "E4", "A VERY LONG WORD"}) {
    SCOPED_TRACE(not_word);
    EXPECT_FALSE(read_result_word(at, ws, not_word, rec));
  }
}

}  // namespace
}  // namespace kly::pgn
