// The text a move given by two squares is entered as: the shortest usual algebraic text that names
// exactly that move, castling for a king moved two squares or onto its rook, and otherwise a text
// that names no other move (so entry refuses it). Each case also checks what entry makes of it.
#include "notation/squares_to_text.h"

#include <gtest/gtest.h>

#include "notation/notation_fixture.h"

namespace kly::notation {
namespace {

using chess::kBlack;
using chess::kWhite;
using testing::sq;
using testing::TestPosition;

struct Case {
  const char* name;
  const char* pieces;
  uint8_t side;
  const char* from;
  const char* to;
  const char* text;
  EntryVerdict verdict;
};

TEST(SquareMoveText, ChoosesTheTextEntryReadsAsThatMove) {
  const Case cases[] = {
      {"pawn push", "start", kWhite, "e2", "e4", "e4", EntryVerdict::kAccepted},
      {"black pawn push", "start", kBlack, "d7", "d5", "d5", EntryVerdict::kAccepted},
      {"pawn behind a pawn of its file", "Pe2 Pe3", kWhite, "e2", "e4", "P/2-K4",
       EntryVerdict::kNotValid},
      {"pawn sent three squares", "start", kWhite, "e2", "e5", "P/2-K5", EntryVerdict::kNotValid},
      {"black pawn blocked, counted from Black's side", "pe7 pe6", kBlack, "e7", "e5", "P/2-K4",
       EntryVerdict::kNotValid},
      {"pawn capture", "Pe4 pd5", kWhite, "e4", "d5", "exd5", EntryVerdict::kAccepted},
      {"pawn onto an empty square beside, no en passant", "Pe4", kWhite, "e4", "d5", "exd5",
       EntryVerdict::kNotValid},
      {"knight", "start", kWhite, "g1", "f3", "Nf3", EntryVerdict::kAccepted},
      {"knight capture", "Ng1 pf3", kWhite, "g1", "f3", "Nxf3", EntryVerdict::kAccepted},
      {"two knights, named by file", "Nb1 Nf3", kWhite, "b1", "d2", "Nbd2",
       EntryVerdict::kAccepted},
      {"two knights on one file, named by rank", "Ng1 Ng5", kWhite, "g1", "f3", "N1f3",
       EntryVerdict::kAccepted},
      {"three knights, named by both", "Ne1 Ne5 Nc5", kWhite, "e5", "d3", "Ne5d3",
       EntryVerdict::kAccepted},
      {"knight onto its own piece", "start", kWhite, "g1", "e2", "Ng1e2", EntryVerdict::kNotValid},
      {"rook blocked", "Ra1 Pa2", kWhite, "a1", "a5", "Ra1a5", EntryVerdict::kNotValid},
      {"king two squares toward h", "Ke1 Rh1", kWhite, "e1", "g1", "O-O", EntryVerdict::kAccepted},
      {"king onto its rook toward a", "ke8 ra8", kBlack, "e8", "a8", "O-O-O",
       EntryVerdict::kAccepted},
      {"king two squares, the way blocked", "Ke1 Rh1 Bf1", kWhite, "e1", "g1", "O-O",
       EntryVerdict::kNotValid},
      {"king one square", "Ke1", kWhite, "e1", "f1", "Kf1", EntryVerdict::kAccepted},
      {"promotion push", "Pa7 kh8", kWhite, "a7", "a8", "a8", EntryVerdict::kAccepted},
      {"black promotion capture", "pb2 Ra1", kBlack, "b2", "a1", "bxa1", EntryVerdict::kAccepted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPosition pos(c.pieces, c.side);
    const std::string text = square_move_text(pos.g, sq(c.from), sq(c.to));
    EXPECT_EQ(text, c.text);
    Workspace ws;
    set_typed_text(ws, text.c_str());
    EXPECT_EQ(read_move_text(pos.g, ws), c.verdict);
    if (c.verdict == EntryVerdict::kAccepted && !ws.parsed.castling) {
      EXPECT_EQ(ws.parsed.matched_src, sq(c.from));
      EXPECT_EQ(ws.parsed.matched_dst, sq(c.to));
    }
  }
}

TEST(SquareMoveText, EnPassant) {
  // After ...d7-d5 beside a White pawn on e5 (and another on c5 that could take as well).
  TestPosition pos("Pe5 Pc5 pd5", kWhite);
  pos.move_before('p', "d7", "d5");
  const std::string text = square_move_text(pos.g, sq("e5"), sq("d6"));
  EXPECT_EQ(text, "exd6 ep");
  Workspace ws;
  set_typed_text(ws, text.c_str());
  ASSERT_EQ(read_move_text(pos.g, ws), EntryVerdict::kAccepted);
  EXPECT_EQ(ws.parsed.matched_src, sq("e5"));
  EXPECT_EQ(ws.parsed.matched_dst, sq("d6"));
}

TEST(SquareMoveText, NothingForAnEmptySquareOrTheOtherSide) {
  TestPosition pos("start", kWhite);
  EXPECT_EQ(square_move_text(pos.g, sq("e4"), sq("e5")), "");
  EXPECT_EQ(square_move_text(pos.g, sq("e7"), sq("e5")), "");
}

}  // namespace
}  // namespace kly::notation
