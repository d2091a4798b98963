/*
 * Applies and reverses move records on the shared board, keeping board and painter in step.
 * MAKEMOVE and UNMAKEMOVE choose one path from the flag word in a fixed order: result entries do
 * nothing, castling bits go to CASTLE or UNCASTLE, the en passant bit goes to EPMAKE or EPUNMAKE,
 * and anything else becomes a MOVEPIECE that PUTBACK reverses. Every path reads the side flag as
 * the mover's colour, so it must be the same at a make and at its unmake.
 */
#include "chess/make_move.h"

#include "chess/parsed_move.h"

namespace kly::chess {

namespace {

// The castling side a flag word names: the queen's side only when the two castling bits
// together are exactly the queen's-side bit.
uint8_t castle_side_of(uint32_t flags) {
  return (flags & (kCastleQueenSide | kCastleKingSide)) == kCastleQueenSide ? kCastleQueen
                                                                            : kCastleKing;
}

struct CastleSteps {
  uint8_t side, castle_side;
  int rook_from, rook_to, king_from, king_to;
};

// In each row the rook moves before the king, and UNCASTLE replays the pair from the destinations
// back; for example, white king-side takes the rook from 98 to 96, then the king from 95 to 97.
constexpr CastleSteps kCastleSteps[4] = {
    {kWhite, kCastleKing, 98, 96, 95, 97},
    {kWhite, kCastleQueen, 91, 94, 95, 93},
    {kBlack, kCastleKing, 28, 26, 25, 27},
    {kBlack, kCastleQueen, 21, 24, 25, 23},
};

const CastleSteps* castle_steps(uint8_t side, uint8_t castle_side) {
  for (const CastleSteps& c : kCastleSteps)
    if (c.side == (side & 0x80) && c.castle_side == castle_side) return &c;
  return nullptr;
}

int ep_victim(const MoveRecord& rec) {
  // The taken pawn stands beside the source on its row: from 55 the left flag gives 54, otherwise
  // 56.
  return (rec.flags & kEnPassantLeft) ? rec.src - 1 : rec.src + 1;
}

uint8_t promoted_piece(uint32_t flags) {
  switch (flags & kPromoMask) {
    case kPromoKnight: return kKnight;
    case kPromoBishop: return kBishop;
    case kPromoRook: return kRook;
    default: return kQueen;
  }
}

bool squares_ok(const MoveRecord& rec) {
  return is_playing_square(rec.src) && is_playing_square(rec.dst);
}

}  // namespace

Moved MOVEPIECE(GameState& g, SquarePainter& p, int from, int to) {
  // Both squares are read before either is written, so captured is the destination's content
  // before the move.
  Moved m{g.board[from], g.board[to]};
  g.board[from] = kEmpty;
  p.draw_square(from, kEmpty);
  g.board[to] = m.moved;
  p.draw_square(to, m.moved);
  return m;
}

uint8_t PUTBACK(GameState& g, SquarePainter& p, int from, int to, uint8_t restored) {
  uint8_t back = g.board[to];
  g.board[to] = restored;
  p.draw_square(to, restored);
  p.draw_square(from, back);
  g.board[from] = back;
  return back;
}

void CASTLE(GameState& g, SquarePainter& p, uint8_t castle_side) {
  const CastleSteps* c = castle_steps(g.side, castle_side);
  if (c == nullptr) return;
  MOVEPIECE(g, p, c->rook_from, c->rook_to);
  MOVEPIECE(g, p, c->king_from, c->king_to);
}

void UNCASTLE(GameState& g, SquarePainter& p, uint8_t castle_side) {
  const CastleSteps* c = castle_steps(g.side, castle_side);
  if (c == nullptr) return;
  MOVEPIECE(g, p, c->rook_to, c->rook_from);
  MOVEPIECE(g, p, c->king_to, c->king_from);
}

void EPMAKE(GameState& g, SquarePainter& p, const MoveRecord& rec) {
  if (!squares_ok(rec)) return;
  MOVEPIECE(g, p, rec.src, rec.dst);
  int victim = ep_victim(rec);
  if (!is_playing_square(victim)) return;
  g.board[victim] = kEmpty;
  p.draw_square(victim, kEmpty);
}

void EPUNMAKE(GameState& g, SquarePainter& p, const MoveRecord& rec) {
  if (!squares_ok(rec)) return;
  PUTBACK(g, p, rec.src, rec.dst, kEmpty);
  int victim = ep_victim(rec);
  if (!is_playing_square(victim)) return;
  // The restored pawn has the colour opposite the mover's: when the side flag has bit 0x80, a pawn
  // without colour bits comes back.
  uint8_t pawn = (g.side & 0x80) ? kPawn : static_cast<uint8_t>(kPawn | kBlack);
  g.board[victim] = pawn;
  p.draw_square(victim, pawn);
}

void MAKEMOVE(GameState& g, SquarePainter& p, MoveRecord& rec) {
  if (rec.flags & kResultMask) return;
  if (rec.flags & (kCastleQueenSide | kCastleKingSide)) {
    CASTLE(g, p, castle_side_of(rec.flags));
    return;
  }
  if (rec.flags & kEnPassant) {
    EPMAKE(g, p, rec);
    return;
  }
  if (!squares_ok(rec)) return;
  Moved m = MOVEPIECE(g, p, rec.src, rec.dst);
  // The letters come from what MOVEPIECE read before the promotion below, so a promotion records
  // the pawn, and UNMAKEMOVE later restores the destination from PC.
  rec.PM[0] = PIECECHR(m.moved);
  rec.PC[0] = PIECECHR(m.captured);
  if (rec.flags & kPromoMask) {
    uint8_t piece = static_cast<uint8_t>(promoted_piece(rec.flags) | (g.side & 0x80));
    g.board[rec.dst] = piece;
    p.draw_square(rec.dst, piece);
  }
}

void UNMAKEMOVE(GameState& g, SquarePainter& p, const MoveRecord& rec) {
  if (rec.flags & kResultMask) return;
  if (rec.flags & (kCastleQueenSide | kCastleKingSide)) {
    UNCASTLE(g, p, castle_side_of(rec.flags));
    return;
  }
  if (rec.flags & kEnPassant) {
    EPUNMAKE(g, p, rec);
    return;
  }
  if (!squares_ok(rec)) return;
  // Turning the piece back into the mover's pawn first lets PUTBACK carry a pawn home; PUTBACK
  // redraws this square, so no drawing is needed here.
  if (rec.flags & kPromoMask) g.board[rec.dst] = static_cast<uint8_t>(kPawn | (g.side & 0x80));
  PUTBACK(g, p, rec.src, rec.dst, PIECECODE(rec.PC[0]));
}

}  // namespace kly::chess
