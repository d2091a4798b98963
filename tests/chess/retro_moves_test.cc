// The boards one move before a position: each legal move of random games from the start is
// found backwards from the position it leads to (castling, en passant and promotions among
// them), and positions whose candidates are counted by hand.
#include "chess/retro_moves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "chess/fen.h"
#include "chess/full_rules.h"

namespace kly::chess {
namespace {

Board board_of_fen(const std::string& fen) {
  Position pos;
  std::string error;
  EXPECT_TRUE(parse_fen(fen, pos, error)) << fen << ": " << error;
  return pos.board;
}

bool holds(const std::vector<Board>& boards, const Board& b) {
  return std::any_of(boards.begin(), boards.end(),
                     [&](const Board& c) { return c.cell == b.cell; });
}

bool all_distinct(const std::vector<Board>& boards) {
  std::set<std::array<uint8_t, 120>> seen;
  for (const Board& b : boards)
    if (!seen.insert(b.cell).second) return false;
  return true;
}

TEST(RetroMoves, EveryLegalMoveOfRandomGamesIsFoundBackwards) {
  std::mt19937 rng(2026);
  long moves = 0, castles = 0, en_passant = 0, promotions = 0, captures = 0;
  for (int game = 0; game < 40; ++game) {
    Position pos = start_position();
    for (int ply = 0; ply < 160; ++ply) {
      const std::vector<Move> legal = legal_moves(pos);
      if (legal.empty()) break;
      for (const Move& m : legal) {
        Position next = pos;
        play(next, m);
        const std::vector<Board> before = retro_boards(next.board, next.side);
        ASSERT_TRUE(holds(before, pos.board))
            << "before " << fen_text(pos, 1) << " move " << square_name(m.src) << "-"
            << square_name(m.dst) << " flags " << m.flags;
        ++moves;
        if (m.flags & (kCastleKingSide | kCastleQueenSide)) ++castles;
        if (m.flags & kEnPassant) ++en_passant;
        if (m.flags & kPromoMask) ++promotions;
        if (!(m.flags & (kCastleKingSide | kCastleQueenSide)) && pos.board[m.dst] != kEmpty) ++captures;
      }
      // Moves that take or promote are favoured, so that games reach promotions and en passant.
      std::vector<Move> keen;
      for (const Move& m : legal)
        if (pos.board[m.dst] != kEmpty || (m.flags & (kPromoMask | kEnPassant)) ||
            (pos.board[m.src] & 0x7F) == kPawn)
          keen.push_back(m);
      const std::vector<Move>& from = !keen.empty() && rng() % 3 != 0 ? keen : legal;
      const Move pick = from[rng() % from.size()];
      play(pos, pick);
      ASSERT_TRUE(all_distinct(retro_boards(pos.board, pos.side))) << fen_text(pos, 1);
    }
  }
  // The walk reached every kind of move.
  EXPECT_GT(moves, 10000);
  EXPECT_GT(castles, 0);
  EXPECT_GT(en_passant, 0);
  EXPECT_GT(promotions, 0);
  EXPECT_GT(captures, 0);
}

struct Case {
  const char* name;
  const char* fen;
  size_t count;            // candidates, counted by hand
  const char* one_before;  // a FEN placement that must be among them, or nullptr
  const char* not_before;  // one that must not, or nullptr
};

TEST(RetroMoves, CandidatesCountedByHand) {
  const Case cases[] = {
      // Black's king came from d8, f8, d7, e7 or f7, each time perhaps taking a white knight,
      // bishop, rook or queen (no pawn on the last rank): 5 x 5.
      {"bare kings", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 25, "8/4k3/8/8/8/8/8/4K3",
       "4k3/8/8/8/8/8/8/3K4"},
      // Black's knights came from a6, c6, f6 or h6; White holds sixteen pieces, so nothing of
      // White's was taken.
      {"start, nothing taken", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4,
       "rnbqkb1r/pppppppp/7n/8/8/8/PPPPPPPP/RNBQKBNR", nullptr},
      // King g1: from h1, f2, g2, h2 (x5 with a capture); rook f1: a1..e1 and f2..f8 (12 x5);
      // and castling: 20 + 60 + 1.
      {"castled", "4k3/8/8/8/8/8/8/5RK1 b - - 0 1", 81, "4k3/8/8/8/8/8/8/4K2R", nullptr},
      // Queen h8: g8, f8, h7..h1, g7..a1 (16 x5); a pawn from h7, or from g7 taking (1 + 5);
      // king e1: 5 x5.
      {"promoted", "4k2Q/8/8/8/8/8/8/4K3 b - - 0 1", 111, "4k2r/6P1/8/8/8/8/8/4K3", nullptr},
      // Pawn d6: from d5; from c5 or e5 taking a pawn, knight, bishop, rook or queen (2 x6); en
      // passant from c5 or e5; king e1 (5 x5): 1 + 12 + 2 + 25.
      {"en passant", "4k3/8/3P4/8/8/8/8/4K3 b - - 0 1", 40, "4k3/8/8/2Pp4/8/8/8/4K3",
       "4k3/8/8/8/3P4/8/8/4K3"},
      // Black pawn e5: from e6, from e7 (a double step), or from d6 or f6 taking (2 x6); king
      // e8: 5 x5. Not en passant: the pawn is not on its sixth rank.
      {"double step", "4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", 2 + 2 * 6 + 5 * 5,
       "4k3/4p3/8/8/8/8/8/4K3", "4k3/8/8/8/4p3/8/8/4K3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Position pos;
    std::string error;
    ASSERT_TRUE(parse_fen(c.fen, pos, error)) << error;
    const std::vector<Board> before = retro_boards(pos.board, pos.side);
    EXPECT_EQ(before.size(), c.count);
    EXPECT_TRUE(all_distinct(before));
    if (c.one_before) {
      EXPECT_TRUE(holds(before, board_of_fen(std::string(c.one_before) + " w - - 0 1")));
    }
    if (c.not_before) {
      EXPECT_FALSE(holds(before, board_of_fen(std::string(c.not_before) + " w - - 0 1")));
    }
  }
}

}  // namespace
}  // namespace kly::chess
