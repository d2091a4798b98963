// Move entry without the screen: the typed text, the verdict, and the record an accepted text
// fills.
#include "notation/move_entry.h"

#include <gtest/gtest.h>

#include "notation/notation_fixture.h"

namespace kly::notation {
namespace {

using chess::kBlack;
using chess::kWhite;
using testing::sq;
using testing::TestPosition;

// The move text is the typed text in upper case, except that the first x of either case is written
// in lower case, and it is cut to ten characters: "nxqxp" becomes "NxQXP", "XX" becomes "xX", and
// "0123456789abc" keeps only its first ten.
TEST(MoveEntry, TypedTextBecomesTheMoveText) {
  const char* cases[][2] = {
      {"p-k4", "P-K4"}, {"pxp", "PxP"}, {"nxqxp", "NxQXP"}, {"XX", "xX"}, {"e4", "E4"},
      {"n/k5-b3", "N/K5-B3"}, {"0123456789abc", "0123456789"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c[0]);
    Workspace ws;
    set_typed_text(ws, c[0]);
    EXPECT_STREQ(ws.move, c[1]);
    // The typed text is kept as entered, cut to the same ten characters, with no change of case.
    EXPECT_EQ(std::string(ws.typed), std::string(c[0]).substr(0, 10));
  }
}

// PADTEXT fills the move text out with spaces to ten characters; a text that is already ten long
// stays unchanged.
TEST(MoveEntry, PadTextMakesTenCharacters) {
  Workspace ws;
  set_texts(ws, "e4");
  PADTEXT(ws);
  EXPECT_STREQ(ws.move, "e4        ");
  set_texts(ws, "0123456789");
  PADTEXT(ws);
  EXPECT_STREQ(ws.move, "0123456789");
}

struct VerdictCase {
  const char* name;
  const char* pieces;
  uint8_t side;
  const char* typed;
  EntryVerdict verdict;
};

// Each case builds a TestPosition from its piece list and side to move, and checks only what
// read_move_text answers. "e4" is accepted but "E4" is unreadable. "N-B3" is ambiguous while
// "N-KB3" is accepted. A result word is accepted on an empty board, and castling is refused unless
// both the king and the rook are on the board.
TEST(MoveEntry, Verdicts) {
  const VerdictCase cases[] = {
      {"descriptive pawn move", "start", kWhite, "p-k4", EntryVerdict::kAccepted},
      {"algebraic pawn move", "start", kWhite, "e4", EntryVerdict::kAccepted},
      {"ambiguous knight", "start", kWhite, "N-B3", EntryVerdict::kAmbiguous},
      {"knight to KB3", "start", kWhite, "N-KB3", EntryVerdict::kAccepted},
      {"nothing reaches", "start", kWhite, "Nf4", EntryVerdict::kNotValid},
      {"unreadable", "start", kWhite, "hello", EntryVerdict::kUnreadable},
      {"capital file", "start", kWhite, "E4", EntryVerdict::kUnreadable},
      {"descriptive text cut before its square", "start", kWhite, "p-k", EntryVerdict::kUnreadable},
      {"descriptive text without a connector", "start", kWhite, "kbp", EntryVerdict::kUnreadable},
      {"result word needs no board", "", kWhite, "resigns", EntryVerdict::kAccepted},
      {"castling without the rook", "Ke1", kWhite, "O-O", EntryVerdict::kNotValid},
      {"castling without the king", "Rh1", kWhite, "O-O", EntryVerdict::kNotValid},
      {"castling", "Ke1 Rh1", kWhite, "o-o", EntryVerdict::kAccepted},
  };
  for (const VerdictCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestPosition pos(c.pieces, c.side);
    Workspace ws;
    set_typed_text(ws, c.typed);
    EXPECT_EQ(read_move_text(pos.g, ws), c.verdict);
  }
}

// These are the expected texts of the record's fields after an accepted entry, and whether
// fill_move_record reports a promotion.
struct RecordCase {
  const char* name;
  const char* pieces;
  uint8_t side;
  const char* typed;
  const char* SRC;
  const char* DST;
  const char* DN;
  const char* AN;
  const char* PM;
  const char* PC;
  const char* FLAG;
  bool promotion;
};

// Descriptive entries fill DN and blank AN, and algebraic entries do the reverse, padded to ten
// and six characters. Result words store source "00" and destinations "01" to "05" with no moving
// or taken piece. Castling records the king as the moving piece and the rook in PC.
TEST(MoveEntry, FilledRecords) {
  const RecordCase cases[] = {
      {"descriptive from the start", "start", kWhite, "p-k4", "55", "41", "P-K4      ", "      ",
       "P", " ", "00000", false},
      {"algebraic from the start", "start", kWhite, "e4", "55", "41", "          ", "e4    ", "P",
       " ", "00000", false},
      {"black descriptive", "start", kBlack, "n-kb3", "1b", "2e", "N-KB3     ", "      ", "n",
       " ", "00000", false},
      {"capture", "Pe4 pd5", kWhite, "exd5", "41", "36", "          ", "exd5  ", "P", "p",
       "00000", false},
      {"castling king's side", "Ke1 Rh1", kWhite, "O-O", "5f", "62", "O-O       ", "      ", "K",
       "R", "01000", false},
      {"black castling queen's side", "ke8 ra8", kBlack, "o-o-o", "19", "15", "O-O-O     ",
       "      ", "k", "r", "00800", false},
      {"checkmate", "start", kWhite, "checkmate", "00", "01", "CHECKMATE ", "      ", " ", " ",
       "00040", false},
      {"stalemate", "start", kWhite, "stalemate", "00", "02", "STALEMATE ", "      ", " ", " ",
       "00020", false},
      {"draw", "start", kWhite, "draw", "00", "03", "DRAW      ", "      ", " ", " ", "00060",
       false},
      {"resigns", "start", kBlack, "resigns", "00", "04", "RESIGNS   ", "      ", " ", " ",
       "00020", false},
      {"forfeit", "start", kWhite, "forfeit", "00", "05", "FORFEIT   ", "      ", " ", " ",
       "00010", false},
      {"white promotes on the h-file", "Ph7", kWhite, "h8", "26", "1c", "          ", "h8    ",
       "P", " ", "00000", true},
      {"black promotes on the a-file", "pa2", kBlack, "P-R8", "51", "5b", "P-R8      ",
       "      ", "p", " ", "00000", true},
      {"promotion with capture", "Pg7 rh8", kWhite, "PxR", "25", "1c", "PxR       ", "      ",
       "P", "r", "00000", true},
      {"a white pawn on rank 1 square does not promote", "pb3 Pa2", kBlack, "bxa2", "48", "51",
       "          ", "bxa2  ", "p", "P", "00000", false},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestPosition pos(c.pieces, c.side);
    Workspace ws;
    set_typed_text(ws, c.typed);
    ASSERT_EQ(read_move_text(pos.g, ws), EntryVerdict::kAccepted);
    chess::MoveRecord rec;
    chess::clear_record(rec);
    // The return is true only when the pawn lands on its last rank, as with "h8" for white or
    // "P-R8" for black; black's capture onto a2 returns false.
    EXPECT_EQ(fill_move_record(pos.g, ws, rec), c.promotion);
    // FRS holds the position before the move. Every record filled here has note number "00000" and
    // stored set to 1.
    EXPECT_EQ(std::string(rec.FRS), pos.str());
    EXPECT_STREQ(rec.TURN, c.side == kWhite ? "W" : "B");
    EXPECT_STREQ(rec.SRC, c.SRC);
    EXPECT_STREQ(rec.DST, c.DST);
    EXPECT_STREQ(rec.DN, c.DN);
    EXPECT_STREQ(rec.AN, c.AN);
    EXPECT_STREQ(rec.PM, c.PM);
    EXPECT_STREQ(rec.PC, c.PC);
    EXPECT_STREQ(rec.FLAG, c.FLAG);
    EXPECT_STREQ(rec.NOTENUM, "00000");
    EXPECT_EQ(rec.stored, 1);
  }
}

TEST(MoveEntry, EnPassantRecords) {
  struct Case {
    const char* typed;
    const char* DN;
    const char* AN;
  };
  const Case cases[] = {
      {"PxP ep", "PxP ep    ", "      "},
      {"exd6 ep", "          ", "exd6ep"},
      {"exd6 e.p.", "          ", "exd6ep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TestPosition pos("Pe5 pd5");
    // Black's d7-d5 is played first so that the white pawn on e5 can take en passant on d6. Both
    // "ep" and "e.p." become "exd6ep", which fills AN's six characters, while descriptive text
    // keeps its space.
    pos.move_before('p', "d7", "d5");
    Workspace ws;
    set_typed_text(ws, c.typed);
    ASSERT_EQ(read_move_text(pos.g, ws), EntryVerdict::kAccepted);
    chess::MoveRecord rec;
    chess::clear_record(rec);
    EXPECT_FALSE(fill_move_record(pos.g, ws, rec));
    EXPECT_STREQ(rec.SRC, "37");  // e5
    EXPECT_STREQ(rec.DST, "2c");  // d6
    EXPECT_STREQ(rec.DN, c.DN);
    EXPECT_STREQ(rec.AN, c.AN);
    EXPECT_STREQ(rec.PM, "P");
    EXPECT_STREQ(rec.PC, " ");
    EXPECT_STREQ(rec.FLAG, "06000");
  }
}

// Only the first character counts, and only an upper-case Q, R, B or N gives a flag, so "Qx" gives
// the queen's 0x600. Lower case, K, P, a blank, an empty string and null all give 0.
TEST(MoveEntry, PromotionAnswers) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"Q", 0x600}, {"R", 0x400}, {"B", 0x100}, {"N", 0x200}, {"Qx", 0x600},
      {"q", 0}, {"K", 0}, {"P", 0}, {" ", 0}, {"", 0},
  };
  for (auto& [answer, flag] : cases) {
    SCOPED_TRACE(answer);
    EXPECT_EQ(promotion_flag(answer), flag);
  }
  EXPECT_EQ(promotion_flag(nullptr), 0u);
  chess::MoveRecord rec;
  chess::clear_record(rec);
  // add_promotion sets both the numeric flags and the FLAG text, which is written as five hex
  // digits, so 0x600 reads "00600".
  add_promotion(rec, chess::kPromoQueen);
  EXPECT_STREQ(rec.FLAG, "00600");
  EXPECT_EQ(rec.flags, 0x600u);
}

}  // namespace
}  // namespace kly::notation
