// Both writers: the text each gives a move on a position, castling and en passant, a line of
// play, and candidates whose one match is another move.
#include <gtest/gtest.h>

#include "chess/make_move.h"
#include "chess/move_match.h"
#include "notation/notation_fixture.h"
#include "notation/write_alg.h"
#include "notation/write_desc.h"

namespace kly::notation {
namespace {

using chess::kBlack;
using chess::kWhite;
using testing::board_record;
using testing::sq;
using testing::TestPosition;
using testing::trimmed;

struct WriteCase {
  const char* name;
  const char* pieces;
  uint8_t side;
  const char* from;
  const char* to;
  uint32_t flags;
  const char* desc;  // expected DN without its padding; "" when none is found
  const char* alg;
};

const WriteCase kWriteCases[] = {
    {"knight out", "start", kWhite, "g1", "f3", 0, "N-KB3", "Nf3"},
    {"black king's pawn", "start", kBlack, "e7", "e5", 0, "P-K4", "e5"},
    {"queen's knight to Q2", "Nb1 Nf3", kWhite, "b1", "d2", 0, "QN-Q2", "Nbd2"},
    {"knight of the g-file", "Nc3 Ng1", kWhite, "g1", "e2", 0, "KN-K2", "Nge2"},
    {"rook of the first rank", "Ra1 Ra5", kWhite, "a1", "a3", 0, "R/1-R3", "R1a3"},
    {"king's pawn takes", "Pc4 Pe4 pd5", kWhite, "e4", "d5", 0, "KPxP", "exd5"},
    {"takes the queen's knight", "Pe4 nd5 nf5", kWhite, "e4", "d5", 0, "PxQN", "exd5"},
    {"takes the king's knight", "Pe4 nd5 nf5", kWhite, "e4", "f5", 0, "PxKN", "exf5"},
    {"promotion is written as a move", "Pe7", kWhite, "e7", "e8", chess::kPromoQueen, "P-K8",
     "e8"},
    {"promotion with capture", "Pe7 nd8", kWhite, "e7", "d8", chess::kPromoKnight, "PxN", "exd8"},
    {"black promotion", "pa2", kBlack, "a2", "a1", chess::kPromoRook, "P-R8", "a1"},
    {"white castles short", "Ke1 Rh1", kWhite, "e1", "h1", chess::kCastleKingSide, "O-O", "O-O"},
    {"black castles long", "ke8 ra8", kBlack, "e8", "a8", chess::kCastleQueenSide, "O-O-O",
     "O-O-O"},
    {"en passant", "Pe5 pd5", kWhite, "e5", "d6", chess::kEnPassant | chess::kEnPassantLeft,
     "PxP ep", "exd6ep"},
    {"black en passant", "pb4 Pa4", kBlack, "b4", "a3",
     chess::kEnPassant | chess::kEnPassantLeft, "PxP ep", "bxa3ep"},
    {"en passant by either of two pawns", "Pc5 Pe5 pd5", kWhite, "c5", "d6",
     chess::kEnPassant, "PxP ep", "cxd6ep"},
    // Castling and en passant get their texts from the flag word alone, with no search.
    {"castling on an empty board", "", kWhite, "e1", "h1", chess::kCastleKingSide, "O-O", "O-O"},
    {"long castling on an empty board", "", kBlack, "e8", "a8", chess::kCastleQueenSide,
     "O-O-O", "O-O-O"},
    {"en passant on an empty board", "", kWhite, "e5", "d6",
     chess::kEnPassant | chess::kEnPassantLeft, "PxP ep", "exd6ep"},
    // KPxP names e4xd5 exactly once, but the move is f4xe5: it must be passed over.
    {"a pawn's wing form naming another move", "Pe4 Pf4 Pf6 pd5 pe5 pe7", kWhite, "f4", "e5", 0,
     "P/4xKP", "fxe5"},
    // Queens have no wing form (QQ, KQ), and every other form reads c3 and f3 (or c5 and f5)
    // alike: no descriptive text names one queen's move alone, so DN stays blank.
    {"queens on mirror squares", "Qc3 Qf3", kWhite, "c3", "d3", 0, "", "Qcd3"},
    {"taking one of two queens on mirror squares", "Qc2 qc5 qf5", kWhite, "c2", "f5", 0, "",
     "Qxf5"},
};

TEST(Writers, Table) {
  for (const WriteCase& c : kWriteCases) {
    SCOPED_TRACE(c.name);
    TestPosition pos(c.pieces, c.side);
    chess::MoveRecord rec = board_record(pos.g, sq(c.from), sq(c.to), c.flags);
    Workspace ws;
    WRITEDESC(pos.g, ws, rec);
    WRITEALG(pos.g, ws, rec);
    EXPECT_EQ(trimmed(rec.DN), c.desc);
    EXPECT_EQ(trimmed(rec.AN), c.alg);
    EXPECT_EQ(std::string(rec.DN).size(), 10u);
    EXPECT_EQ(std::string(rec.AN).size(), 6u);
  }
}

TEST(Writers, AnOpeningLine) {
  struct Ply {
    const char* from;
    const char* to;
    uint32_t flags;
    const char* desc;
    const char* alg;
  };
  const Ply line[] = {
      {"e2", "e4", 0, "P-K4", "e4"},   {"e7", "e5", 0, "P-K4", "e5"},
      {"g1", "f3", 0, "N-KB3", "Nf3"}, {"b8", "c6", 0, "N-QB3", "Nc6"},
      {"f1", "b5", 0, "B-N5", "Bb5"},  {"a7", "a6", 0, "P-QR3", "a6"},
      {"b5", "a4", 0, "B-R4", "Ba4"},  {"g8", "f6", 0, "N-B3", "Nf6"},
      {"e1", "h1", chess::kCastleKingSide, "O-O", "O-O"},
      {"f8", "e7", 0, "B-K2", "Be7"},
  };
  TestPosition pos("start");
  chess::testing::RecordingPainter painter(pos.g.board);
  Workspace ws;
  for (const Ply& p : line) {
    SCOPED_TRACE(p.desc);
    chess::MoveRecord rec = board_record(pos.g, sq(p.from), sq(p.to), p.flags);
    WRITEDESC(pos.g, ws, rec);
    WRITEALG(pos.g, ws, rec);
    EXPECT_EQ(trimmed(rec.DN), p.desc);
    EXPECT_EQ(trimmed(rec.AN), p.alg);
    chess::MAKEMOVE(pos.g, painter, rec);
    pos.g.side ^= 0x80;
  }
}

TEST(Writers, CapturesAfterTheCentreOpens) {
  TestPosition pos("start");
  chess::testing::RecordingPainter painter(pos.g.board);
  Workspace ws;
  const char* plies[][4] = {{"e2", "e4", "P-K4", "e4"},
                            {"d7", "d5", "P-Q4", "d5"},
                            {"e4", "d5", "PxP", "exd5"},
                            {"d8", "d5", "QxP", "Qxd5"}};
  for (auto& p : plies) {
    SCOPED_TRACE(p[2]);
    chess::MoveRecord rec = board_record(pos.g, sq(p[0]), sq(p[1]));
    WRITEDESC(pos.g, ws, rec);
    WRITEALG(pos.g, ws, rec);
    EXPECT_EQ(trimmed(rec.DN), p[2]);
    EXPECT_EQ(trimmed(rec.AN), p[3]);
    chess::MAKEMOVE(pos.g, painter, rec);
    pos.g.side ^= 0x80;
  }
}

TEST(Writers, LeaveResultEntriesAndUnmatchedMovesAlone) {
  TestPosition pos("start");
  Workspace ws;
  chess::MoveRecord result = board_record(pos.g, 0, 4, chess::kResultResign);
  chess::set_field(result.DN, 10, "RESIGNS");
  WRITEDESC(pos.g, ws, result);
  WRITEALG(pos.g, ws, result);
  EXPECT_EQ(trimmed(result.DN), "RESIGNS");
  EXPECT_EQ(trimmed(result.AN), "");
  // A move no piece can make gets no text at all.
  chess::MoveRecord impossible = board_record(pos.g, sq("e2"), sq("e5"));
  WRITEDESC(pos.g, ws, impossible);
  WRITEALG(pos.g, ws, impossible);
  EXPECT_EQ(trimmed(impossible.DN), "");
  EXPECT_EQ(trimmed(impossible.AN), "");
}

TEST(Writers, DescriptiveSearchReportsTheLastCount) {
  // A taken candidate returns 1 and is left as the move text. For b1 to d4, which only the f3
  // knight can reach, every candidate names no move or the other knight's: 0.
  TestPosition pos("Nb1 Nf3");
  Workspace ws;
  chess::MoveRecord rec = board_record(pos.g, sq("b1"), sq("d2"));
  EXPECT_EQ(DESCMOVES(pos.g, ws, rec), 1);
  EXPECT_STREQ(ws.move, "QN-Q2");
  EXPECT_EQ(ALGMOVES(pos.g, ws, rec), 1);
  EXPECT_STREQ(ws.move, "Nbd2");
  chess::MoveRecord none = board_record(pos.g, sq("b1"), sq("d4"));
  EXPECT_EQ(DESCMOVES(pos.g, ws, none), 0);
  EXPECT_EQ(ALGMOVES(pos.g, ws, none), 0);
}

// With two pawns able to take en passant the descriptive word is ambiguous; an algebraic text
// that starts with the capturing pawn's file names one of them.
TEST(EnPassantEntry, FileOfTheCapturingPawnDecides) {
  struct Case {
    const char* typed;
    EntryVerdict verdict;
    const char* from;
  };
  const Case cases[] = {
      {"PxP ep", EntryVerdict::kAmbiguous, nullptr}, {"ep", EntryVerdict::kAmbiguous, nullptr},
      {"exd6ep", EntryVerdict::kAccepted, "e5"},     {"cxd6 ep", EntryVerdict::kAccepted, "c5"},
      {"exd6 e.p.", EntryVerdict::kAccepted, "e5"},  {"fxd6ep", EntryVerdict::kNotValid, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TestPosition pos("Pc5 Pe5 pd5");
    pos.move_before('p', "d7", "d5");
    Workspace ws;
    set_typed_text(ws, c.typed);
    EXPECT_EQ(read_move_text(pos.g, ws), c.verdict);
    if (c.from != nullptr) {
      EXPECT_EQ(ws.parsed.matched_src, sq(c.from));
      EXPECT_EQ(ws.parsed.matched_dst, sq("d6"));
    }
  }
}

}  // namespace
}  // namespace kly::notation
