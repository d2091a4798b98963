// Opening-book keys and move codes: the keys of the published test positions, the same keys
// reached by playing the moves, and move codes both ways (castling as the king onto its rook, or
// as the king's two-square step).
#include "chess/polyglot_keys.h"

#include <gtest/gtest.h>

#include "chess/fen.h"
#include "chess/test_position.h"

namespace kly::chess {
namespace {

TEST(PolyglotKeys, PublishedTestPositions) {
  struct Case {
    const char* name;
    const char* fen;
    uint64_t key;
  };
  const Case cases[] = {
      {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0x463b96181691fc9cULL},
      {"e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0x823c9b50fd114196ULL},
      {"e4 d5", "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", 0x0756b94461c50fb0ULL},
      {"e4 d5 e5", "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", 0x662fafb965db29d4ULL},
      {"e4 d5 e5 f5 (en passant)", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
       0x22a48b5a8e47ff78ULL},
      {"... Ke2", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3", 0x652a607ca3f242c1ULL},
      {"... Kf7", "rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4", 0x00fdd303c946bdd9ULL},
      {"a4 b5 h4 b4 c4 (en passant)", "rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3",
       0x3c8123ea7b067637ULL},
      {"... bxc3 Ra3", "rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4",
       0x5c3f9b829b279560ULL},
      // The key leaves out an en passant square no pawn of the side to move can use.
      {"e4 without a pawn beside it", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
       0x823c9b50fd114196ULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Position pos;
    std::string error;
    ASSERT_TRUE(parse_fen(c.fen, pos, error)) << error;
    EXPECT_EQ(polyglot_key(pos), c.key);
  }
  // Played by the rules from the start, the line reaches the same keys.
  Position pos = start_position();
  for (const char* step : {"e2e4", "d7d5", "e4e5", "f7f5", "e1e2", "e8f7"}) {
    const int from = testing::sq(step), to = testing::sq(step + 2);
    play(pos, Move{static_cast<uint8_t>(from), static_cast<uint8_t>(to), 0});
  }
  EXPECT_EQ(polyglot_key(pos), 0x00fdd303c946bdd9ULL);
}

TEST(PolyglotKeys, MoveCodes) {
  struct Case {
    const char* name;
    const char* fen;
    Move move;
    uint16_t code;
  };
  const int e1 = testing::sq("e1"), h1 = testing::sq("h1"), a8 = testing::sq("a8"), e8 = testing::sq("e8");
  const Case cases[] = {
      {"e2e4", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
       {static_cast<uint8_t>(testing::sq("e2")), static_cast<uint8_t>(testing::sq("e4")), 0}, 0x031c},
      {"white short castling e1h1", "4k3/8/8/8/8/8/8/4K2R w K - 0 1",
       {static_cast<uint8_t>(e1), static_cast<uint8_t>(h1), kCastleKingSide}, 0x0107},
      {"black long castling e8a8", "r3k3/8/8/8/8/8/8/4K3 b q - 0 1",
       {static_cast<uint8_t>(e8), static_cast<uint8_t>(a8), kCastleQueenSide}, 0x0f38},
      {"promotion to a knight", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
       {static_cast<uint8_t>(testing::sq("b7")), static_cast<uint8_t>(testing::sq("b8")), kPromoKnight},
       0x1c79},
      {"promotion to a queen", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
       {static_cast<uint8_t>(testing::sq("b7")), static_cast<uint8_t>(testing::sq("b8")), kPromoQueen},
       0x4c79},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(polyglot_move(c.move), c.code);
    Position pos;
    std::string error;
    ASSERT_TRUE(parse_fen(c.fen, pos, error)) << error;
    Move back;
    ASSERT_TRUE(polyglot_decode(pos, c.code, back));
    EXPECT_TRUE(same_move(back, c.move));
  }
  Position pos;
  std::string error;
  ASSERT_TRUE(parse_fen("4k3/8/8/8/8/8/8/4K2R w K - 0 1", pos, error));
  Move m;
  // The king's two-square step stands for castling as well; a move no piece can make is none.
  ASSERT_TRUE(polyglot_decode(pos, 0x0106, m));
  EXPECT_EQ(m.flags, kCastleKingSide);
  EXPECT_EQ(m.dst, h1);
  EXPECT_FALSE(polyglot_decode(pos, 0x031c, m));
  EXPECT_FALSE(polyglot_decode(pos, 0x0000, m));
}

}  // namespace
}  // namespace kly::chess
