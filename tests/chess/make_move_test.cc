// Making and taking back moves: the board afterwards, the squares drawn and their order, and the
// exact restoration of board and picture.
#include "chess/make_move.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "chess/test_position.h"

namespace kly::chess {
namespace {

using testing::RecordingPainter;
using testing::sq;
using testing::TestPosition;

using Draws = std::vector<std::pair<int, uint8_t>>;

// Builds a stored record the way the tables need it. The record is cleared first so that every
// text field starts blank. The squares come from their algebraic names, and PC[0] takes the
// captured piece's letter, a blank when nothing is taken. encode_record then writes src, dst and
// flags into their text fields, so text and numbers agree.
MoveRecord record(const char* from, const char* to, uint32_t flags, char pc = ' ') {
  MoveRecord r;
  clear_record(r);
  r.src = static_cast<uint8_t>(sq(from));
  r.dst = static_cast<uint8_t>(sq(to));
  r.flags = flags;
  r.PC[0] = pc;
  r.stored = 1;
  encode_record(r);
  return r;
}

// One row of the table. Each Draws list holds the painter's calls in order, each a square number
// and the code drawn there, with 0 for an emptied square. unmake_draws are compared after the make
// draws have been cleared.
struct MakeCase {
  const char* name;
  const char* pieces;
  uint8_t side;
  MoveRecord rec;
  const char* after;  // pieces after the move
  Draws make_draws;
  Draws unmake_draws;
};

// Piece codes for the expected draws: a White code is the bare type, and a Black one has kBlack
// or-ed in.
uint8_t W(uint8_t t) { return t; }
uint8_t B(uint8_t t) { return static_cast<uint8_t>(t | kBlack); }

TEST(MakeMove, TableOfMoveKinds) {
  // The table pins down these orders. A promotion draws the pawn on its new square before the
  // promoted piece. Castling is recorded as the king onto its rook's square, and the rook is moved
  // and drawn before the king, both ways. En passant clears the taken pawn's square last and puts
  // it back last. A result entry changes and draws nothing.
  const MakeCase cases[] = {
      {"ordinary move", "Ng1", kWhite, record("g1", "f3", 0), "Nf3",
       {{sq("g1"), 0}, {sq("f3"), W(kKnight)}},
       {{sq("f3"), 0}, {sq("g1"), W(kKnight)}}},
      {"capture", "Qd1 pd7", kWhite, record("d1", "d7", 0, 'p'), "Qd7",
       {{sq("d1"), 0}, {sq("d7"), W(kQueen)}},
       {{sq("d7"), B(kPawn)}, {sq("d1"), W(kQueen)}}},
      {"white promotion with capture", "Pg7 rh8", kWhite, record("g7", "h8", kPromoKnight, 'r'),
       "Nh8",
       {{sq("g7"), 0}, {sq("h8"), W(kPawn)}, {sq("h8"), W(kKnight)}},
       {{sq("h8"), B(kRook)}, {sq("g7"), W(kPawn)}}},
      {"black promotion", "pa2", kBlack, record("a2", "a1", kPromoRook), "ra1",
       {{sq("a2"), 0}, {sq("a1"), B(kPawn)}, {sq("a1"), B(kRook)}},
       {{sq("a1"), 0}, {sq("a2"), B(kPawn)}}},
      {"promotion 0x300 makes a queen", "Pe7", kWhite, record("e7", "e8", 0x300), "Qe8",
       {{sq("e7"), 0}, {sq("e8"), W(kPawn)}, {sq("e8"), W(kQueen)}},
       {{sq("e8"), 0}, {sq("e7"), W(kPawn)}}},
      {"promotion 0x500 makes a queen", "Pe7", kWhite, record("e7", "e8", 0x500), "Qe8",
       {{sq("e7"), 0}, {sq("e8"), W(kPawn)}, {sq("e8"), W(kQueen)}},
       {{sq("e8"), 0}, {sq("e7"), W(kPawn)}}},
      {"promotion 0x700 makes a queen", "pe2", kBlack, record("e2", "e1", 0x700), "qe1",
       {{sq("e2"), 0}, {sq("e1"), B(kPawn)}, {sq("e1"), B(kQueen)}},
       {{sq("e1"), 0}, {sq("e2"), B(kPawn)}}},
      {"promotion to a bishop", "Pe7", kWhite, record("e7", "e8", kPromoBishop), "Be8",
       {{sq("e7"), 0}, {sq("e8"), W(kPawn)}, {sq("e8"), W(kBishop)}},
       {{sq("e8"), 0}, {sq("e7"), W(kPawn)}}},
      {"white castles king's side", "Ke1 Rh1", kWhite, record("e1", "h1", kCastleKingSide, 'R'),
       "Kg1 Rf1",
       {{sq("h1"), 0}, {sq("f1"), W(kRook)}, {sq("e1"), 0}, {sq("g1"), W(kKing)}},
       {{sq("f1"), 0}, {sq("h1"), W(kRook)}, {sq("g1"), 0}, {sq("e1"), W(kKing)}}},
      {"white castles queen's side", "Ke1 Ra1", kWhite,
       record("e1", "a1", kCastleQueenSide, 'R'), "Kc1 Rd1",
       {{sq("a1"), 0}, {sq("d1"), W(kRook)}, {sq("e1"), 0}, {sq("c1"), W(kKing)}},
       {{sq("d1"), 0}, {sq("a1"), W(kRook)}, {sq("c1"), 0}, {sq("e1"), W(kKing)}}},
      {"black castles king's side", "ke8 rh8", kBlack, record("e8", "h8", kCastleKingSide, 'r'),
       "kg8 rf8",
       {{sq("h8"), 0}, {sq("f8"), B(kRook)}, {sq("e8"), 0}, {sq("g8"), B(kKing)}},
       {{sq("f8"), 0}, {sq("h8"), B(kRook)}, {sq("g8"), 0}, {sq("e8"), B(kKing)}}},
      {"black castles queen's side", "ke8 ra8", kBlack,
       record("e8", "a8", kCastleQueenSide, 'r'), "kc8 rd8",
       {{sq("a8"), 0}, {sq("d8"), B(kRook)}, {sq("e8"), 0}, {sq("c8"), B(kKing)}},
       {{sq("d8"), 0}, {sq("a8"), B(kRook)}, {sq("c8"), 0}, {sq("e8"), B(kKing)}}},
      {"both castling bits mean the king's side", "Ke1 Rh1 Ra1", kWhite,
       record("e1", "h1", kCastleKingSide | kCastleQueenSide), "Kg1 Rf1 Ra1",
       {{sq("h1"), 0}, {sq("f1"), W(kRook)}, {sq("e1"), 0}, {sq("g1"), W(kKing)}},
       {{sq("f1"), 0}, {sq("h1"), W(kRook)}, {sq("g1"), 0}, {sq("e1"), W(kKing)}}},
      {"white en passant toward the a-file", "Pb5 pa5", kWhite,
       record("b5", "a6", kEnPassant | kEnPassantLeft), "Pa6",
       {{sq("b5"), 0}, {sq("a6"), W(kPawn)}, {sq("a5"), 0}},
       {{sq("a6"), 0}, {sq("b5"), W(kPawn)}, {sq("a5"), B(kPawn)}}},
      {"white en passant toward the h-file", "Pe5 pf5", kWhite, record("e5", "f6", kEnPassant),
       "Pf6",
       {{sq("e5"), 0}, {sq("f6"), W(kPawn)}, {sq("f5"), 0}},
       {{sq("f6"), 0}, {sq("e5"), W(kPawn)}, {sq("f5"), B(kPawn)}}},
      {"black en passant toward the a-file", "pe4 Pd4", kBlack,
       record("e4", "d3", kEnPassant | kEnPassantLeft), "pd3",
       {{sq("e4"), 0}, {sq("d3"), B(kPawn)}, {sq("d4"), 0}},
       {{sq("d3"), 0}, {sq("e4"), B(kPawn)}, {sq("d4"), W(kPawn)}}},
      {"black en passant toward the h-file", "pe4 Pf4 Pa2", kBlack, record("e4", "f3", kEnPassant),
       "pf3 Pa2",
       {{sq("e4"), 0}, {sq("f3"), B(kPawn)}, {sq("f4"), 0}},
       {{sq("f3"), 0}, {sq("e4"), B(kPawn)}, {sq("f4"), W(kPawn)}}},
      {"result entry", "Ke1 ke8", kWhite, record("e1", "e8", kResultResign), "Ke1 ke8", {}, {}},
  };
  for (const MakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestPosition pos(c.pieces, c.side);
    // Taken before the move so that the undo can be checked against it exactly.
    const std::string before = pos.str();
    // The painter records each draw in order and keeps a picture that is compared with the board
    // at the end.
    RecordingPainter painter(pos.g.board);
    // A copy, because MAKEMOVE may rewrite the record's piece letters, as the next test shows, and
    // each case must start from its table value.
    MoveRecord rec = c.rec;
    MAKEMOVE(pos.g, painter, rec);
    EXPECT_EQ(pos.str(), TestPosition(c.after).str());
    EXPECT_EQ(painter.draws, c.make_draws);
    // board_ok returns an empty string when it finds no problem.
    EXPECT_EQ(board_ok(pos.g.board), "");
    // Cleared so that the undo's draws are compared on their own.
    painter.draws.clear();
    UNMAKEMOVE(pos.g, painter, rec);
    EXPECT_EQ(pos.str(), before);
    EXPECT_EQ(painter.draws, c.unmake_draws);
    // The painter's picture must match the restored board cell for cell, so every change reached
    // it.
    EXPECT_EQ(painter.picture, pos.g.board.cell);
  }
}

TEST(MakeMove, CorrectsPieceLettersFromTheBoard) {
  // PM and PC disagree with the board: MAKEMOVE rewrites them, and UNMAKEMOVE puts back the
  // piece PC then names.
  TestPosition pos("Rd1 nd5");
  // The record names a Black queen as captured and, below, a bishop as the mover, while the board
  // holds a rook on d1 and a knight on d5.
  MoveRecord rec = record("d1", "d5", 0, 'q');
  rec.PM[0] = 'B';
  RecordingPainter painter(pos.g.board);
  MAKEMOVE(pos.g, painter, rec);
  EXPECT_EQ(rec.PM[0], 'R');
  EXPECT_EQ(rec.PC[0], 'n');
  UNMAKEMOVE(pos.g, painter, rec);
  EXPECT_EQ(pos.g.board[sq("d5")], B(kKnight));
  EXPECT_EQ(pos.g.board[sq("d1")], W(kRook));
}

TEST(MakeMove, RecordWithSquaresOffTheBoardIsLeftAlone) {
  TestPosition pos("start");
  const std::string before = pos.str();
  RecordingPainter painter(pos.g.board);
  for (uint32_t flags : {0u, kEnPassant, kPromoQueen}) {
    MoveRecord rec = record("e2", "e4", flags);
    // Squares 0 and 119 are border cells outside the playing squares 21 to 98. For a plain, an en
    // passant and a promotion record alike, neither call may draw or change anything.
    rec.src = 0;
    rec.dst = 119;
    MAKEMOVE(pos.g, painter, rec);
    UNMAKEMOVE(pos.g, painter, rec);
  }
  EXPECT_TRUE(painter.draws.empty());
  EXPECT_EQ(pos.str(), before);
  EXPECT_EQ(board_ok(pos.g.board), "");
}

TEST(MakeMove, EnPassantWhoseCapturedPawnWouldStandOffTheBoard) {
  // A stored en passant record whose direction bit points past the a- or h-file: the pawn moves
  // and comes back, and the border cell beside it is never written.
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    uint32_t flags;
  };
  const Case cases[] = {
      {"h-file pawn, captured pawn to its right", "h5", "g6", kEnPassant},
      {"a-file pawn, captured pawn to its left", "a5", "b6", kEnPassant | kEnPassantLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the capturing pawn stands on the board.
    TestPosition pos(std::string("P") + c.from);
    const std::string before = pos.str();
    RecordingPainter painter(pos.g.board);
    MoveRecord rec = record(c.from, c.to, c.flags);
    MAKEMOVE(pos.g, painter, rec);
    EXPECT_EQ(board_ok(pos.g.board), "");
    // Just two draws are expected: the pawn leaves and arrives, with no third draw for a taken
    // pawn.
    EXPECT_EQ(painter.draws, (Draws{{sq(c.from), 0}, {sq(c.to), W(kPawn)}}));
    UNMAKEMOVE(pos.g, painter, rec);
    EXPECT_EQ(board_ok(pos.g.board), "");
    EXPECT_EQ(pos.str(), before);
    EXPECT_EQ(painter.picture, pos.g.board.cell);
  }
}

}  // namespace
}  // namespace kly::chess
