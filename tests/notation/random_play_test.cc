// Over positions reached by seeded random play from the start, every pseudo-legal move gets both
// texts from the writers; each text, read back the way move entry reads it, names exactly that
// move; and making then unmaking the move restores the board and the picture. The move generator
// here is written from the rules of piece movement independently of the matcher.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "chess/make_move.h"
#include "chess/move_match.h"
#include "notation/notation_fixture.h"
#include "notation/write_alg.h"
#include "notation/write_desc.h"

namespace kly::notation {
namespace {

using chess::GameState;
using chess::MoveRecord;

struct GenMove {
  int from, to;
  uint32_t flags;
};

bool own(const GameState& g, int sq) {
  uint8_t c = g.board[sq];
  return c != chess::kEmpty && c != chess::kBorder && (c & 0x80) == g.side;
}
bool enemy(const GameState& g, int sq) {
  uint8_t c = g.board[sq];
  return c != chess::kEmpty && c != chess::kBorder && (c & 0x80) != g.side;
}

std::vector<GenMove> generate(const GameState& g) {
  std::vector<GenMove> out;
  const bool white = g.side == chess::kWhite;
  const int fwd = white ? -10 : 10;
  auto add_pawn = [&](int from, int to) {
    bool last = white ? to < 30 : to > 90;
    out.push_back({from, to, last ? chess::kPromoQueen : 0u});
  };
  for (int i = 0; i < 64; ++i) {
    int s = chess::square_of_index(i);
    if (!own(g, s)) continue;
    int type = g.board[s] & 0x0F;
    if (type == chess::kPawn) {
      if (g.board[s + fwd] == chess::kEmpty) {
        add_pawn(s, s + fwd);
        bool home = white ? (s >= 81 && s <= 88) : (s >= 31 && s <= 38);
        if (home && g.board[s + 2 * fwd] == chess::kEmpty) add_pawn(s, s + 2 * fwd);
      }
      for (int side_step : {-1, 1})
        if (enemy(g, s + fwd + side_step)) add_pawn(s, s + fwd + side_step);
      continue;
    }
    static const int kKnight[] = {-21, -19, -12, -8, 8, 12, 19, 21};
    static const int kKing[] = {-11, -10, -9, -1, 1, 9, 10, 11};
    static const int kRook[] = {-10, -1, 1, 10};
    static const int kBishop[] = {-11, -9, 9, 11};
    auto steps = [&](const int* d, int n, bool slide) {
      for (int k = 0; k < n; ++k) {
        for (int t = s + d[k]; g.board[t] != chess::kBorder; t += d[k]) {
          if (own(g, t)) break;
          out.push_back({s, t, 0});
          if (!slide || enemy(g, t)) break;
        }
      }
    };
    switch (type) {
      case chess::kKnight: steps(kKnight, 8, false); break;
      case chess::kKing: steps(kKing, 8, false); break;
      case chess::kRook: steps(kRook, 4, true); break;
      case chess::kBishop: steps(kBishop, 4, true); break;
      case chess::kQueen: steps(kRook, 4, true); steps(kBishop, 4, true); break;
    }
  }
  // Castling: king and rook on their squares, the squares between empty.
  const int base = white ? 90 : 20;
  const uint8_t colour = g.side;
  if (g.board[base + 5] == (chess::kKing | colour)) {
    if (g.board[base + 8] == (chess::kRook | colour) && g.board[base + 6] == 0 &&
        g.board[base + 7] == 0)
      out.push_back({base + 5, base + 8, chess::kCastleKingSide});
    if (g.board[base + 1] == (chess::kRook | colour) && g.board[base + 2] == 0 &&
        g.board[base + 3] == 0 && g.board[base + 4] == 0)
      out.push_back({base + 5, base + 1, chess::kCastleQueenSide});
  }
  // En passant against a double step just made.
  const MoveRecord* before = chess::move_before(g);
  if (before != nullptr && (before->PM[0] == 'P' || before->PM[0] == 'p') &&
      std::abs(before->dst - before->src) == 20) {
    int d = before->dst, landing = (before->src + before->dst) / 2;
    for (int c : {d - 1, d + 1})
      if (g.board[c] == (chess::kPawn | colour) && g.board[landing] == chess::kEmpty)
        out.push_back({c, landing, chess::kEnPassant | (d < c ? chess::kEnPassantLeft : 0u)});
  }
  return out;
}

// Reads a written text back the way move entry does and returns the verdict, leaving the match
// in ws.
EntryVerdict read_back(const GameState& g, Workspace& ws, const char* field) {
  set_typed_text(ws, testing::trimmed(field).c_str());
  return read_move_text(g, ws);
}

TEST(RandomPlay, WrittenTextsNameTheirMoveAndMovesUnmakeExactly) {
  long checked = 0, no_desc = 0;
  long castles[2] = {}, en_passants[2] = {}, promotions[2] = {};  // by colour: White, Black
  for (unsigned seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    testing::TestPosition pos("start");
    pos.g.current = 2;
    chess::testing::RecordingPainter painter(pos.g.board);
    for (int ply = 0; ply < 150 && pos.g.current < chess::kMoveListSize; ++ply) {
      GameState& g = pos.g;
      std::vector<GenMove> moves = generate(g);
      if (moves.empty()) break;
      int ep_movers = 0;
      for (const GenMove& m : moves) ep_movers += (m.flags & chess::kEnPassant) ? 1 : 0;
      for (GenMove m : moves) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " ply " + std::to_string(ply) + " " +
                     std::to_string(m.from) + "-" + std::to_string(m.to) + " board " + pos.str());
        // Promotions take each piece in turn.
        if (m.flags & chess::kPromoMask) {
          static const uint32_t kPieces[] = {chess::kPromoQueen, chess::kPromoRook,
                                             chess::kPromoBishop, chess::kPromoKnight};
          m.flags = kPieces[checked % 4];
        }
        MoveRecord rec = testing::board_record(g, m.from, m.to, m.flags);
        Workspace ws;
        WRITEDESC(g, ws, rec);
        WRITEALG(g, ws, rec);
        ASSERT_NE(testing::trimmed(rec.AN), "");
        if (testing::trimmed(rec.DN).empty()) {
          // The descriptive forms cannot tell apart two like pieces on mirrored squares (a7
          // and h7) that both make the move, or two like pieces on mirrored squares that the
          // mover can both take, when no wing form can be read for them (queens): only then may
          // the writer find nothing.
          auto mirror = [](int s) { return s - chess::file_of(s) + (9 - chess::file_of(s)); };
          const bool mirrored_movers = (g.board[m.from] & 0x0F) == chess::kQueen &&
                                       g.board[mirror(m.from)] == g.board[m.from];
          const bool mirrored_targets = (g.board[m.to] & 0x0F) == chess::kQueen &&
                                        g.board[mirror(m.to)] == g.board[m.to];
          ASSERT_TRUE(mirrored_movers || mirrored_targets);
          ++no_desc;
        }
        const bool ambiguous_ep = (m.flags & chess::kEnPassant) && ep_movers > 1;
        if (!testing::trimmed(rec.DN).empty()) {
          EntryVerdict v = read_back(g, ws, rec.DN);
          EXPECT_EQ(v, ambiguous_ep ? EntryVerdict::kAmbiguous : EntryVerdict::kAccepted)
              << rec.DN;
          if (!ambiguous_ep) {
            EXPECT_EQ(ws.parsed.matched_src, m.from) << rec.DN;
            EXPECT_EQ(ws.parsed.matched_dst, m.to) << rec.DN;
          }
        }
        ASSERT_EQ(read_back(g, ws, rec.AN), EntryVerdict::kAccepted) << rec.AN;
        EXPECT_EQ(ws.parsed.matched_src, m.from) << rec.AN;
        EXPECT_EQ(ws.parsed.matched_dst, m.to) << rec.AN;
        // The record move entry makes from the algebraic text carries the same flags.
        MoveRecord entered;
        chess::clear_record(entered);
        if (fill_move_record(g, ws, entered)) add_promotion(entered, m.flags & chess::kPromoMask);
        EXPECT_EQ(entered.flags, rec.flags);

        const std::string before = pos.str();
        chess::MAKEMOVE(g, painter, rec);
        EXPECT_EQ(chess::board_ok(g.board), "");
        chess::UNMAKEMOVE(g, painter, rec);
        ASSERT_EQ(pos.str(), before);
        ASSERT_EQ(painter.picture, g.board.cell);
        ++checked;
        const int colour = g.side == chess::kWhite ? 0 : 1;
        castles[colour] += (m.flags & (chess::kCastleKingSide | chess::kCastleQueenSide)) ? 1 : 0;
        en_passants[colour] += (m.flags & chess::kEnPassant) ? 1 : 0;
        promotions[colour] += (m.flags & chess::kPromoMask) ? 1 : 0;
      }
      // Play one of them, favouring the special moves so that they come up.
      GenMove pick = moves[rng() % moves.size()];
      for (const GenMove& m : moves)
        if ((m.flags & ~chess::kPromoMask) != 0 && rng() % 2 == 0) pick = m;
      MoveRecord played = testing::board_record(g, pick.from, pick.to, pick.flags);
      chess::MAKEMOVE(g, painter, played);
      g.moves[g.current] = played;
      ++g.current;
      g.side ^= 0x80;
      // A lone king cannot be taken back into a game: stop when either king is gone.
      if (pos.str().find('K') == std::string::npos || pos.str().find('k') == std::string::npos)
        break;
    }
  }
  RecordProperty("moves_checked", std::to_string(checked));
  // The play must have reached the special moves of both colours.
  for (int colour : {0, 1}) {
    SCOPED_TRACE(colour == 0 ? "White" : "Black");
    EXPECT_GT(castles[colour], 10);
    EXPECT_GT(en_passants[colour], 5);
    EXPECT_GT(promotions[colour], 10);
  }
  EXPECT_GT(checked, 20000);
  EXPECT_LT(no_desc, checked / 1000);
}

}  // namespace
}  // namespace kly::notation
