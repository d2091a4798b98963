// Candidate squares, the movement tests, castling, en passant and the match count.
#include "chess/move_match.h"

#include <gtest/gtest.h>

#include "chess/test_position.h"

namespace kly::chess {
namespace {

using testing::sq;
using testing::TestPosition;

// Short form of a SquareDesc for the tables: a piece type (0 for any) and wing, file and rank
// characters, where a blank leaves that part open.
struct Desc {
  uint8_t piece;
  char wing, file, rank;
};

// Copies only the four description fields; count and squares stay as constructed, for FINDSQUARES
// to fill.
SquareDesc make_desc(const Desc& d) {
  SquareDesc s;
  s.piece = d.piece;
  s.wing = d.wing;
  s.file = d.file;
  s.rank = d.rank;
  return s;
}

// One matching case. With algebraic false the move is in descriptive notation, where files are
// named like B or KB and ranks count from the moving side's end; with true it uses a to h and 1 to
// 8. The connector is '-', 'x' or a blank. count is what MATCHMOVE must return, and from and to
// are checked only when it is 1.
struct MatchCase {
  const char* name;
  const char* pieces;
  uint8_t side;
  bool algebraic;
  char connector;
  Desc source, target;
  int count;
  const char* from;  // matched squares when count is 1
  const char* to;
};

// The table expects these rules. A '-' needs an empty target and an 'x' needs an enemy piece. A
// blank connector lets a piece move or take, but lets a pawn take diagonally and not step straight
// ahead. Sliders stop at the first piece in the way and never wrap round an edge. A target may be
// named by type and wing alone, as in NxQR. A count of 2 means the move is ambiguous.
const MatchCase kMatchCases[] = {
    {"N-B3 fits both knights", "start", kWhite, false, '-', {kKnight, ' ', ' ', ' '},
     {0, ' ', 'B', '3'}, 2, nullptr, nullptr},
    {"N-KB3 only g1", "start", kWhite, false, '-', {kKnight, ' ', ' ', ' '},
     {0, 'K', 'B', '3'}, 1, "g1", "f3"},
    {"black N-KB3 counts ranks from black", "start", kBlack, false, '-', {kKnight, ' ', ' ', ' '},
     {0, 'K', 'B', '3'}, 1, "g8", "f6"},
    {"P-K4 double step", "start", kWhite, false, '-', {kPawn, ' ', ' ', ' '}, {0, ' ', 'K', '4'},
     1, "e2", "e4"},
    {"P-K4 blocked by a piece on e3", "Pe2 ne3", kWhite, false, '-', {kPawn, ' ', ' ', ' '},
     {0, ' ', 'K', '4'}, 0, nullptr, nullptr},
    {"double step only from the home rank", "Pe3", kWhite, false, '-', {kPawn, ' ', ' ', ' '},
     {0, ' ', 'K', '5'}, 0, nullptr, nullptr},
    {"black double step e7 e5", "pe7", kBlack, true, '-', {kPawn, ' ', ' ', ' '},
     {0, ' ', 'e', '5'}, 1, "e7", "e5"},
    {"pawn straight under a blank connector fails", "Pe2", kWhite, true, ' ',
     {kPawn, ' ', ' ', ' '}, {0, ' ', 'e', '3'}, 0, nullptr, nullptr},
    {"pawn captures under a blank connector", "Pe4 pd5", kWhite, true, ' ', {kPawn, ' ', ' ', ' '},
     {0, ' ', 'd', '5'}, 1, "e4", "d5"},
    {"pawn does not capture straight ahead", "Pe4 pe5", kWhite, true, 'x', {kPawn, ' ', ' ', ' '},
     {0, ' ', 'e', '5'}, 0, nullptr, nullptr},
    {"black pawn captures downward", "pd5 Pe4", kBlack, true, 'x', {kPawn, ' ', ' ', ' '},
     {0, ' ', 'e', '4'}, 1, "d5", "e4"},
    {"capture onto an empty square fails (white)", "Nb1", kWhite, true, 'x',
     {kKnight, ' ', ' ', ' '}, {0, ' ', 'c', '3'}, 0, nullptr, nullptr},
    {"capture onto an empty square fails (black)", "nb8", kBlack, true, 'x',
     {kKnight, ' ', ' ', ' '}, {0, ' ', 'c', '6'}, 0, nullptr, nullptr},
    {"capture of an own piece fails", "Nb1 Pc3", kWhite, true, 'x', {kKnight, ' ', ' ', ' '},
     {0, ' ', 'c', '3'}, 0, nullptr, nullptr},
    {"blank connector onto an empty square", "Qd1", kWhite, true, ' ', {kQueen, ' ', ' ', ' '},
     {0, ' ', 'd', '7'}, 1, "d1", "d7"},
    {"blank connector onto an own piece fails", "Ra1 Pa5", kWhite, true, ' ',
     {kRook, ' ', ' ', ' '}, {0, ' ', 'a', '5'}, 0, nullptr, nullptr},
    {"move to an occupied square fails", "Ra1 pa5", kWhite, true, '-', {kRook, ' ', ' ', ' '},
     {0, ' ', 'a', '5'}, 0, nullptr, nullptr},
    {"rook blocked by an own piece", "Ra1 Pa3", kWhite, true, ' ', {kRook, ' ', ' ', ' '},
     {0, ' ', 'a', '5'}, 0, nullptr, nullptr},
    {"bishop blocked by an enemy piece", "Bc1 pe3", kWhite, true, ' ', {kBishop, ' ', ' ', ' '},
     {0, ' ', 'g', '5'}, 0, nullptr, nullptr},
    {"rook on h5 does not wrap to a4", "Rh5", kWhite, true, ' ', {kRook, ' ', ' ', ' '},
     {0, ' ', 'a', '4'}, 0, nullptr, nullptr},
    {"bishop does not wrap round the edge", "Bh4", kWhite, true, ' ', {kBishop, ' ', ' ', ' '},
     {0, ' ', 'a', '4'}, 0, nullptr, nullptr},
    {"queen along a diagonal takes", "Qd1 ph5", kWhite, true, 'x', {kQueen, ' ', ' ', ' '},
     {kPawn, ' ', ' ', ' '}, 1, "d1", "h5"},
    {"king one step", "Ke1", kWhite, true, ' ', {kKing, ' ', ' ', ' '}, {0, ' ', 'f', '2'}, 1,
     "e1", "f2"},
    {"king two steps fails", "Ke1", kWhite, true, ' ', {kKing, ' ', ' ', ' '},
     {0, ' ', 'g', '1'}, 0, nullptr, nullptr},
    {"knight jumps over pieces", "start", kWhite, true, ' ', {kKnight, ' ', 'b', ' '},
     {0, ' ', 'c', '3'}, 1, "b1", "c3"},
    {"NxQR takes the queen's rook", "Nb6 ra8 rh8", kWhite, false, 'x', {kKnight, ' ', ' ', ' '},
     {kRook, 'Q', ' ', ' '}, 1, "b6", "a8"},
    {"unknown piece type fits nothing", "Nb1", kWhite, true, ' ', {0x50, ' ', ' ', ' '},
     {0, ' ', 'c', '3'}, 0, nullptr, nullptr},
    {"two rooks reach one square", "Ra1 Ra5", kWhite, true, ' ', {kRook, ' ', ' ', ' '},
     {0, ' ', 'a', '3'}, 2, nullptr, nullptr},
    {"two rooks, source rank decides", "Ra1 Ra5", kWhite, true, ' ', {kRook, ' ', ' ', '1'},
     {0, ' ', 'a', '3'}, 1, "a1", "a3"},
};

// Each case runs the whole path. clear_parsed resets the move for its notation. FINDSQUARES lists
// the squares each description fits; a named type fits the side to move's pieces for the source
// and the other side's for the target. MATCHMOVE then counts the source and target pairs the piece
// can really play, saving the pair when there is one.
TEST(MatchMove, Table) {
  for (const MatchCase& c : kMatchCases) {
    SCOPED_TRACE(c.name);
    TestPosition pos(c.pieces, c.side);
    ParsedMove pm;
    clear_parsed(pm, c.algebraic);
    pm.connector = c.connector;
    pm.source = make_desc(c.source);
    pm.target = make_desc(c.target);
    FINDSQUARES(pos.g, c.algebraic, pm.source, kRoleSource);
    FINDSQUARES(pos.g, c.algebraic, pm.target, kRoleTarget);
    EXPECT_EQ(MATCHMOVE(pos.g, pm), c.count);
    if (c.count == 1) {
      EXPECT_EQ(pm.matched_src, sq(c.from));
      EXPECT_EQ(pm.matched_dst, sq(c.to));
    }
  }
}

TEST(MatchMove, MatchedSquaresSurviveAFailedMatch) {
  TestPosition pos("start");
  ParsedMove pm;
  // Set before clear_parsed, so these values also show that clearing leaves the matched squares
  // alone.
  pm.matched_src = 55;
  pm.matched_dst = 41;
  clear_parsed(pm, true);
  pm.source.piece = kRook;
  pm.target.file = 'a';
  pm.target.rank = '4';
  FINDSQUARES(pos.g, true, pm.source, kRoleSource);
  FINDSQUARES(pos.g, true, pm.target, kRoleTarget);
  // No rook can reach a4 from the start, so nothing matches and the old squares must stay.
  EXPECT_EQ(MATCHMOVE(pos.g, pm), 0);
  EXPECT_EQ(pm.matched_src, 55);
  EXPECT_EQ(pm.matched_dst, 41);
}

TEST(FindSquares, KeepsTheFirstSevenAndTheLatest) {
  // A description with no fields fits all 64 squares: a8 .. g8 and the last one, h1, are kept.
  TestPosition pos("Ke1");
  SquareDesc d;
  d.file = 'a';  // a8 .. a1: eight squares
  FINDSQUARES(pos.g, true, d, kRoleTarget);
  EXPECT_EQ(d.count, 8);
  SquareDesc all;
  FINDSQUARES(pos.g, true, all, kRoleTarget);
  EXPECT_EQ(all.count, 64);
  // Squares run from 21 for a8 to 98 for h1 in scan order. Slots 0 to 6 hold a8 to g8, and slot 7
  // is overwritten by each later square until h1, the last, while count goes on to 64.
  const int expect[8] = {21, 22, 23, 24, 25, 26, 27, 98};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(all.squares[i], expect[i]) << i;
}

TEST(FindSquares, DescriptionFieldsAndSides) {
  struct Case {
    const char* name;
    uint8_t side;
    bool algebraic;
    int role;
    Desc d;
    int count;
  };
  // Descriptive ranks count from the moving side's own end, so rank 1 for Black covers the 8
  // squares of rank 8, while algebraic rank 1 stays rank 1, where Black has no rook. A wing alone
  // covers four files, 32 squares, and a wing or file letter the notation lacks fits none.
  const Case cases[] = {
      {"white pawns", kWhite, false, kRoleSource, {kPawn, ' ', ' ', ' '}, 8},
      {"black pawns as the other side", kWhite, false, kRoleTarget, {kPawn, ' ', ' ', ' '}, 8},
      {"rooks on the R files", kWhite, false, kRoleSource, {kRook, ' ', 'R', ' '}, 2},
      {"queen-side knight", kBlack, false, kRoleSource, {kKnight, 'Q', ' ', ' '}, 1},
      {"descriptive rank 1 for black is rank 8", kBlack, false, kRoleSource,
       {0, ' ', ' ', '1'}, 8},
      {"algebraic rank 1 is rank 1 for black", kBlack, true, kRoleSource,
       {kRook, ' ', ' ', '1'}, 0},
      {"odd wing fits nothing", kWhite, false, kRoleTarget, {0, 'X', ' ', ' '}, 0},
      {"odd file fits nothing", kWhite, false, kRoleTarget, {0, ' ', 'Z', ' '}, 0},
      {"king's wing of the board", kWhite, false, kRoleTarget, {0, 'K', ' ', ' '}, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPosition pos("start", c.side);
    SquareDesc d = make_desc(c.d);
    FINDSQUARES(pos.g, c.algebraic, d, c.role);
    EXPECT_EQ(d.count, c.count);
  }
}

TEST(MatchMove, OnlyEightCandidatesAreTried) {
  // Nine White knights: the ninth (h1) takes the eighth place, so the eighth (a3), the only
  // one that reaches b5, is never tried. With eight knights it is.
  for (bool ninth : {false, true}) {
    SCOPED_TRACE(ninth ? "nine knights" : "eight knights");
    TestPosition pos(std::string("Na8 Nb8 Nc8 Nd8 Ne8 Nf8 Ng8 Na3") + (ninth ? " Nh1" : ""));
    ParsedMove pm;
    clear_parsed(pm, true);
    pm.source.piece = kKnight;
    pm.target.file = 'b';
    pm.target.rank = '5';
    FINDSQUARES(pos.g, true, pm.source, kRoleSource);
    FINDSQUARES(pos.g, true, pm.target, kRoleTarget);
    // count still reaches 9, though only eight squares are kept.
    ASSERT_EQ(pm.source.count, ninth ? 9 : 8);
    EXPECT_EQ(pm.source.squares[7], sq(ninth ? "h1" : "a3"));
    // MATCHMOVE tries only the stored squares, so with h1 in slot 7 no knight that reaches b5 is
    // tried.
    EXPECT_EQ(MATCHMOVE(pos.g, pm), ninth ? 0 : 1);
  }
}

struct CastleCase {
  const char* name;
  const char* pieces;
  uint8_t side, castle_side;
  int count;
  const char* king;
  const char* rook;
};

// Castling uses no descriptions. MATCHMOVE expects the side's own king and chosen rook with the
// squares between them empty, and stores the king's square as the source and the rook's as the
// target. A king in check still castles. On failure the marker values 7 and 9 must survive.
TEST(CastleTest, Table) {
  const CastleCase cases[] = {
      {"white king's side", "Ke1 Rh1", kWhite, kCastleKing, 1, "e1", "h1"},
      {"white queen's side", "Ke1 Ra1", kWhite, kCastleQueen, 1, "e1", "a1"},
      {"black king's side", "ke8 rh8", kBlack, kCastleKing, 1, "e8", "h8"},
      {"black queen's side", "ke8 ra8", kBlack, kCastleQueen, 1, "e8", "a8"},
      {"bishop still on f1", "Ke1 Rh1 Bf1", kWhite, kCastleKing, 0, nullptr, nullptr},
      {"knight on b1 blocks the long side", "Ke1 Ra1 Nb1", kWhite, kCastleQueen, 0, nullptr,
       nullptr},
      {"king in check still castles", "Ke1 Rh1 re8", kWhite, kCastleKing, 1, "e1", "h1"},
      {"no rook", "Ke1", kWhite, kCastleKing, 0, nullptr, nullptr},
      {"no king", "Rh1", kWhite, kCastleKing, 0, nullptr, nullptr},
      {"the other side's rook", "Ke1 rh1", kWhite, kCastleKing, 0, nullptr, nullptr},
      {"white pieces for black", "Ke8 Rh8", kBlack, kCastleKing, 0, nullptr, nullptr},
  };
  for (const CastleCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestPosition pos(c.pieces, c.side);
    ParsedMove pm;
    pm.castling = 1;
    pm.castle_side = c.castle_side;
    pm.matched_src = 7;
    pm.matched_dst = 9;
    EXPECT_EQ(MATCHMOVE(pos.g, pm), c.count);
    EXPECT_EQ(pm.matched_src, c.count ? sq(c.king) : 7);
    EXPECT_EQ(pm.matched_dst, c.count ? sq(c.rook) : 9);
  }
}

// before_piece, before_from and before_to give the opponent's previous move. landing is where the
// capturing pawn ends, and left is the expected ep_left, 1 when the taken pawn stands toward the
// a-file.
struct EpCase {
  const char* name;
  const char* pieces;
  uint8_t side;
  char before_piece;
  const char* before_from;
  const char* before_to;
  int count;
  const char* from;
  const char* landing;
  int left;
};

TEST(EpTest, Table) {
  // A capture is found only after a two-square step that lands beside a pawn of the side to move,
  // with the square behind it empty. A single step, a gap of two files, another rank, an occupied
  // landing square or a wrap from the a-file to the h-file gives 0, and two takers give 2.
  const EpCase cases[] = {
      {"a7-a5, pawn on b5", "Pb5 pa5", kWhite, 'p', "a7", "a5", 1, "b5", "a6", 1},
      {"h7-h5, pawn on g5", "Pg5 ph5", kWhite, 'p', "h7", "h5", 1, "g5", "h6", 0},
      {"two pawns can take", "Pd5 Pf5 pe5", kWhite, 'p', "e7", "e5", 2, nullptr, nullptr, 0},
      {"black takes, captured pawn toward the a-file", "pe4 Pd4", kBlack, 'P', "d2", "d4", 1,
       "e4", "d3", 1},
      {"black takes toward the h-file", "pe4 Pf4", kBlack, 'P', "f2", "f4", 1, "e4", "f3", 0},
      {"single step does not count", "Pb5 pa5", kWhite, 'p', "a6", "a5", 0, nullptr, nullptr, 0},
      {"pawn not beside", "Pc5 pa5", kWhite, 'p', "a7", "a5", 0, nullptr, nullptr, 0},
      {"pawn on the wrong rank", "Pb4 pa5", kWhite, 'p', "a7", "a5", 0, nullptr, nullptr, 0},
      {"landing square occupied", "Pb5 pa5 Na6", kWhite, 'p', "a7", "a5", 0, nullptr, nullptr,
       0},
      {"no wrap from a-file to h-file", "Pa5 ph4", kWhite, 'p', "h7", "h5", 0, nullptr,
       nullptr, 0},
  };
  for (const EpCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestPosition pos(c.pieces, c.side);
    pos.move_before(c.before_piece, c.before_from, c.before_to);
    ParsedMove pm;
    pm.en_passant = 1;
    // Here the source piece carries the colour bit when Black moves.
    pm.source.piece = c.side == kWhite ? kPawn : static_cast<uint8_t>(kPawn | kBlack);
    FINDSQUARES(pos.g, false, pm.source, kRoleSource);
    EXPECT_EQ(MATCHMOVE(pos.g, pm), c.count);
    if (c.count == 1) {
      EXPECT_EQ(pm.matched_src, sq(c.from));
      EXPECT_EQ(pm.matched_dst, sq(c.landing));
      EXPECT_EQ(pm.ep_left, c.left);
    }
  }
}

TEST(EpTest, NoMoveBeforeGivesZero) {
  TestPosition pos("Pb5 pa5");
  // With current at 0, and again with no moves list although current is 5, there is no previous
  // move to read, and the count is 0.
  pos.g.current = 0;
  ParsedMove pm;
  pm.en_passant = 1;
  pm.source.piece = kPawn;
  FINDSQUARES(pos.g, false, pm.source, kRoleSource);
  EXPECT_EQ(MATCHMOVE(pos.g, pm), 0);
  pos.g.moves = nullptr;
  pos.g.current = 5;
  EXPECT_EQ(MATCHMOVE(pos.g, pm), 0);
}

TEST(MovementTests, RefuseSameOrOffBoardSquares) {
  TestPosition pos("Qd4 Nc3 Ke1 Pe2");
  using MoveTest = int (*)(const GameState&, char, int, int);
  // Each test takes the position, the connector, the from square and the to square, and returns
  // non-zero when it allows the move. All must refuse a move onto its own square and a move to or
  // from border cells 0, 10 and 119.
  const MoveTest tests[] = {PAWNTEST, KNIGHTTEST, BISHOPTEST, ROOKTEST, QUEENTEST, KINGTEST};
  for (MoveTest t : tests) {
    for (int from : {sq("d4"), sq("c3"), sq("e1"), sq("e2")}) {
      EXPECT_EQ(t(pos.g, ' ', from, from), 0);
      EXPECT_EQ(t(pos.g, ' ', from, 0), 0);
      EXPECT_EQ(t(pos.g, ' ', from, 119), 0);
      EXPECT_EQ(t(pos.g, ' ', 10, from), 0);
    }
  }
}

}  // namespace
}  // namespace kly::chess
