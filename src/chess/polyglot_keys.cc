/*
 * Hashes a position into its Polyglot book key and packs moves into and out of the book's 16-bit
 * code. polyglot_key XORs table entries chosen by square, piece, rights and turn, and
 * polyglot_decode unpacks a code and matches it against legal_moves.
 */
#include "chess/polyglot_keys.h"

namespace kly::chess {

namespace {

// Entries 0..767 are 12 piece kinds times 64 squares, followed by four castling entries, eight en
// passant files and one turn entry.
constexpr int kCastleOffset = 768, kEnPassantOffset = 772, kTurnOffset = 780;

// Pieces are numbered black pawn 0, white pawn 1, black knight 2 ... white king 11.
int piece_kind(uint8_t code) {
  static const int kByType[7] = {-1, 0, 4, 2, 6, 8, 10};  // pawn bishop knight rook queen king
  const int type = code & 0x0F;
  if (type < 1 || type > 6) return -1;
  // Kinds with bit 0x80 set come out even. Code 0x83 has type 3 and table value 2, so it is kind
  // 2; with 0x80 clear it would be kind 3.
  return kByType[type] + ((code & 0x80) ? 0 : 1);
}

int row_of(int sq) { return rank_of(sq) - 1; }
int col_of(int sq) { return file_of(sq) - 1; }

uint8_t promotion_code(uint32_t flags) {
  switch (promotion_piece(flags)) {
    case kKnight: return 1;
    case kBishop: return 2;
    case kRook: return 3;
    case kQueen: return 4;
    default: return 0;
  }
}

}  // namespace

uint64_t polyglot_key(const Position& pos) {
  uint64_t key = 0;
  for (int i = 0; i < 64; ++i) {
    const int sq = square_of_index(i);
    const int kind = piece_kind(pos.board[sq]);
    // For example, kind 11 on row 0, column 4 uses entry 64*11 + 0 + 4 = 708.
    if (kind >= 0) key ^= kPolyglotRandom64[64 * kind + 8 * row_of(sq) + col_of(sq)];
  }
  if (pos.castling & kWhiteKingSide) key ^= kPolyglotRandom64[kCastleOffset + 0];
  if (pos.castling & kWhiteQueenSide) key ^= kPolyglotRandom64[kCastleOffset + 1];
  if (pos.castling & kBlackKingSide) key ^= kPolyglotRandom64[kCastleOffset + 2];
  if (pos.castling & kBlackQueenSide) key ^= kPolyglotRandom64[kCastleOffset + 3];
  if (pos.ep_landing != 0) {
    // The pawn that made the double step stands one rank past the landing square.
    const int pushed = pos.ep_landing + (pos.side == kWhite ? 10 : -10);
    const uint8_t own_pawn = static_cast<uint8_t>(kPawn | pos.side);
    // The file counts only when a pawn of the side to move stands one file to either side of the
    // pushed pawn.
    if (pos.board[pushed - 1] == own_pawn || pos.board[pushed + 1] == own_pawn)
      key ^= kPolyglotRandom64[kEnPassantOffset + col_of(pos.ep_landing)];
  }
  if (pos.side == kWhite) key ^= kPolyglotRandom64[kTurnOffset];
  return key;
}

uint16_t polyglot_move(const Move& move) {
  // A move from row 1, column 4 to row 3, column 4 packs to 4 | 24 | 256 | 512 = 796.
  return static_cast<uint16_t>(col_of(move.dst) | row_of(move.dst) << 3 | col_of(move.src) << 6 |
                               row_of(move.src) << 9 | promotion_code(move.flags) << 12);
}

bool polyglot_decode(const Position& pos, uint16_t code, Move& move) {
  const int to = square_of((code & 7) + 1, ((code >> 3) & 7) + 1);
  const int from = square_of(((code >> 6) & 7) + 1, ((code >> 9) & 7) + 1);
  const int promo = (code >> 12) & 7;
  if (promo > 4) return false;
  constexpr uint32_t kCastles = kCastleKingSide | kCastleQueenSide;
  const bool king = (pos.board[from] & 0x0F) == kKing;
  for (const Move& m : legal_moves(pos)) {
    // A stored castling move whose king lands on its rook matches by dst. A book's two-square king
    // step instead matches the castling move whose side agrees with the step's direction.
    if (m.src != from || promotion_code(m.flags) != promo) continue;
    if (m.dst == to) {
      move = m;
      return true;
    }
    // The king's two-square step for castling (the program's record goes onto the rook).
    if (king && (m.flags & kCastles) && (to - from == 2 || from - to == 2) &&
        ((to > from) == ((m.flags & kCastleKingSide) != 0))) {
      move = m;
      return true;
    }
  }
  return false;
}

}  // namespace kly::chess
