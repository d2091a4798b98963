/*
 * Checks the full chess rules: move-tree counts of known positions, standard algebraic text,
 * refused moves, the board the program's own MAKEMOVE leaves, the castling rights and en passant
 * square play keeps, and is_legal against legal_moves for every square pair and move kind.
 * Positions come from FEN through parse_fen; a move is a source square, a destination square and
 * flag bits. perft walks the tree with play and, at each node, also checks has_legal_move and
 * is_legal against the list.
 */
#include "chess/full_rules.h"

#include <gtest/gtest.h>

#include <random>

#include "chess/fen.h"
#include "chess/make_move.h"
#include "chess/test_position.h"

namespace kly::chess {
namespace {

// The position of a FEN text; a failed test when the text is none.
Position from_fen(const std::string& fen) {
  Position pos;
  std::string error;
  // EXPECT rather than ASSERT: a text that fails to parse is reported, and the position parse_fen
  // left is still returned so the test carries on.
  EXPECT_TRUE(parse_fen(fen, pos, error)) << fen << ": " << error;
  return pos;
}

// Counts the move paths of depth plies; on the way checks that the shortcuts agree with the
// list of legal moves (whether there is one, whether each listed move is legal).
long perft(const Position& pos, int depth) {
  // Depth 0 counts the position itself as one path, so depth 1 gives the number of legal moves.
  if (depth == 0) return 1;
  long n = 0;
  const std::vector<Move> legal = legal_moves(pos);
  // Checked at every inner node, so a shortcut that disagrees anywhere in the tree fails the test,
  // not only the total.
  EXPECT_EQ(has_legal_move(pos), !legal.empty());
  for (const Move& m : legal) {
    EXPECT_TRUE(is_legal(pos, m));
    // play changes its argument, so each move is made on a copy.
    Position next = pos;
    play(next, m);
    n += perft(next, depth - 1);
  }
  return n;
}

// Known move counts of standard test positions: castling through and out of check, en passant
// (also pinned), promotions and checks all change them.
TEST(FullRules, MoveCountsOfKnownPositions) {
  struct Case {
    const char* name;
    const char* fen;
    int depth;
    long nodes;
  } cases[] = {
      {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 3, 8902},
      {"castling and pins", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, 2039},
      {"en passant and checks", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4, 43238},
      {"promotions", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, 9467},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(perft(from_fen(c.fen), c.depth), c.nodes);
  }
}

TEST(FullRules, StandardTexts) {
  struct Case {
    const char* name;
    const char* fen;
    const char* from;
    const char* to;
    uint32_t flags;
    const char* san;
  } cases[] = {
      {"pawn push", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2", "e4", 0, "e4"},
      {"knight, other knight pinned", "4k3/8/8/8/1b6/8/3N4/4K1N1 w - - 0 1", "g1", "f3", 0, "Nf3"},
      {"two knights by file", "4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", "b1", "d2", 0, "Nbd2"},
      {"two rooks by rank", "4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a1", "a3", 0, "R1a3"},
      {"three queens by square", "4k3/8/8/8/Q6Q/8/8/Q3K3 w - - 0 1", "a4", "d4", 0, "Qa4d4"},
      {"pawn capture", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4", "d5", 0, "exd5"},
      {"en passant as a plain capture", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5", "d6",
       0x4000 | 0x2000, "exd6"},
      {"promotion with check", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7", "a8", 0x600, "a8=Q+"},
      {"under-promotion by capture", "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7", "b8", 0x200, "axb8=N"},
      {"king side castling", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1", "h1", 0x1000, "O-O"},
      {"queen side castling, black", "r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8", "a8", 0x800, "O-O-O"},
      {"mate", "6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1", "a1", "a8", 0, "Ra8#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Position pos = from_fen(c.fen);
    // Castling is given as the king moving onto its own rook's square, e1 to h1 for O-O. Qa4d4
    // needs both file and rank: the queen on a1 shares the a-file and the one on h4 the fourth
    // rank. The d2 knight is pinned by the b4 bishop, so Nf3 needs no file.
    Move m{static_cast<uint8_t>(testing::sq(c.from)), static_cast<uint8_t>(testing::sq(c.to)), c.flags};
    // ASSERT, so san_text is only asked about moves the rules allow.
    ASSERT_TRUE(is_legal(pos, m));
    EXPECT_EQ(san_text(pos, m), c.san);
  }
}

TEST(FullRules, RefusedMoves) {
  struct Case {
    const char* name;
    const char* fen;
    const char* from;
    const char* to;
    uint32_t flags;
  } cases[] = {
      {"pinned knight", "4k3/8/8/8/1b6/8/3N4/4K1N1 w - - 0 1", "d2", "f3", 0},
      {"king into check", "4k3/8/8/8/8/8/r7/4K3 w - - 0 1", "e1", "e2", 0},
      {"castling out of check", "4k3/8/8/8/8/8/4r3/4K2R w K - 0 1", "e1", "h1", 0x1000},
      {"castling through check", "4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", "e1", "h1", 0x1000},
      {"castling without the right", "4k3/8/8/8/8/8/8/4K2R w - - 0 1", "e1", "h1", 0x1000},
      {"en passant without the double step", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "e5", "d6", 0x6000},
      {"en passant that uncovers the king", "8/8/8/K2pP2r/8/8/8/4k3 w - d6 0 1", "e5", "d6", 0x6000},
  };
  // Through check: the rook on f2 attacks f1, which the king crosses. Uncovering the king: the
  // king on a5 and the rook on h5 share the fifth rank, and e5 taking on d6 empties both d5 and e5
  // between them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Move m{static_cast<uint8_t>(testing::sq(c.from)), static_cast<uint8_t>(testing::sq(c.to)), c.flags};
    EXPECT_FALSE(is_legal(from_fen(c.fen), m));
  }
}

// MAKEMOVE redraws squares through a SquarePainter; this one draws nothing, so only the board the
// move leaves is compared.
class NullPainter : public SquarePainter {
 public:
  void draw_square(int, uint8_t) override {}
};

// The board after a special move is the board the program's own MAKEMOVE leaves.
TEST(FullRules, BoardAgreesWithTheProgramsMoves) {
  struct Case {
    const char* name;
    const char* fen;
    const char* from;
    const char* to;
    uint32_t flags;
  } cases[] = {
      {"white O-O", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1", "h1", 0x1000},
      {"white O-O-O", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1", "a1", 0x800},
      {"black O-O", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8", "h8", 0x1000},
      {"black O-O-O", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8", "a8", 0x800},
      {"en passant toward a", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5", "d6", 0x6000},
      {"en passant toward h", "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", "e4", "d3", 0x6000},
      {"en passant black toward h", "4k3/8/8/8/2pP4/8/8/4K3 b - d3 0 1", "c4", "d3", 0x4000},
      {"promotion to rook", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7", "b8", 0x400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Position pos = from_fen(c.fen);
    Move m{static_cast<uint8_t>(testing::sq(c.from)), static_cast<uint8_t>(testing::sq(c.to)), c.flags};
    ASSERT_TRUE(is_legal(pos, m));
    Position ours = pos;
    play(ours, m);
    GameState g;
    g.board = pos.board;
    g.side = pos.side;
    MoveRecord rec;
    clear_record(rec);
    rec.src = m.src;
    rec.dst = m.dst;
    rec.flags = m.flags;
    // PC[0] takes the character of what stands on the destination before the move: for castling
    // the player's own rook, for en passant an empty square.
    rec.PC[0] = PIECECHR(pos.board[m.dst]);
    NullPainter p;
    MAKEMOVE(g, p, rec);
    EXPECT_EQ(board_string(ours.board), board_string(g.board));
  }
}

TEST(FullRules, RightsAndEnPassantSquareFollowTheMoves) {
  Position pos = start_position();
  auto mv = [](const char* a, const char* b) {
    return Move{static_cast<uint8_t>(testing::sq(a)), static_cast<uint8_t>(testing::sq(b)), 0};
  };
  // A double step sets ep_landing to the square passed over (e3), and the next move clears it to
  // 0. The king's move drops both white rights at once, and the rook leaving h8 drops only Black's
  // king side.
  play(pos, mv("e2", "e4"));
  EXPECT_EQ(pos.ep_landing, testing::sq("e3"));
  play(pos, mv("g8", "f6"));
  EXPECT_EQ(pos.ep_landing, 0);
  play(pos, mv("e1", "e2"));
  EXPECT_EQ(pos.castling, kBlackKingSide | kBlackQueenSide);
  play(pos, mv("h8", "g8"));
  EXPECT_EQ(pos.castling, kBlackQueenSide);
}

// is_legal looks only at the moves of the piece asked about: it must still answer exactly as the
// list of legal moves does, for every square pair and kind of move, in positions of random games
// (castling, en passant and promotions among them) and in the known test positions.
TEST(FullRules, IsLegalAnswersAsTheListOfLegalMoves) {
  std::vector<Position> positions = {
      from_fen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"),
      from_fen("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"),
      from_fen("r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1"),
      from_fen("rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8"),
      from_fen("8/8/8/2k5/2pP4/8/B7/4K3 b - d3 0 3"),
  };
  // A fixed seed gives the same six games every run. Every eighth position of up to 80 plies is
  // kept (plies 7, 15, ...), and a game ends early when the side to move has no legal move.
  std::mt19937 rng(5);
  for (int game = 0; game < 6; ++game) {
    Position pos = start_position();
    for (int ply = 0; ply < 80; ++ply) {
      const std::vector<Move> legal = legal_moves(pos);
      if (legal.empty()) break;
      if (ply % 8 == 7) positions.push_back(pos);
      play(pos, legal[rng() % legal.size()]);
    }
  }
  const uint32_t kinds[] = {0, kCastleKingSide, kCastleQueenSide, kEnPassant,
                            kEnPassant | kEnPassantLeft, kPromoQueen, kPromoRook,
                            kPromoBishop, kPromoKnight};
  for (size_t i = 0; i < positions.size(); ++i) {
    SCOPED_TRACE("position " + std::to_string(i));
    const Position& pos = positions[i];
    const std::vector<Move> legal = legal_moves(pos);
    long agreed = 0;
    for (int src = 21; src <= 98; ++src) {
      for (int dst = 21; dst <= 98; ++dst) {
        for (uint32_t kind : kinds) {
          const Move m{static_cast<uint8_t>(src), static_cast<uint8_t>(dst), kind};
          bool listed = false;
          for (const Move& l : legal) listed = listed || same_move(l, m);
          ASSERT_EQ(is_legal(pos, m), listed) << src << "-" << dst << " kind " << kind;
          // The agreed count leaves out the kEnPassant | kEnPassantLeft kind. For the total below
          // to equal the list's length, each listed en passant capture must then be matched once,
          // through the plain kind.
          if (kind != (kEnPassant | kEnPassantLeft)) agreed += listed ? 1 : 0;  // ep: one side told
        }
      }
    }
    // Equality also shows every listed move is one of the square pairs and kinds asked above.
    EXPECT_EQ(agreed, static_cast<long>(legal.size()));  // each legal move asked once
  }
}

}  // namespace
}  // namespace kly::chess
