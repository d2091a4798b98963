#include "pgn/std_rules.h"

#include "chess/move_record.h"

namespace kly::pgn {

using chess::Board;

namespace {

constexpr int kKnightSteps[8] = {-21, -19, -12, -8, 8, 12, 19, 21};
constexpr int kKingSteps[8] = {-11, -10, -9, -1, 1, 9, 10, 11};
constexpr int kDiagonals[4] = {-11, -9, 9, 11};
constexpr int kOrthogonals[4] = {-10, -1, 1, 10};

uint8_t type_of(uint8_t code) { return code & 0x0F; }
bool is_piece(uint8_t code) { return code != chess::kEmpty && code != chess::kBorder; }
bool own(uint8_t code, uint8_t side) { return is_piece(code) && (code & 0xF0) == side; }
bool enemy(uint8_t code, uint8_t side) { return is_piece(code) && (code & 0xF0) != side; }
uint8_t other(uint8_t side) { return side == chess::kWhite ? chess::kBlack : chess::kWhite; }

struct CastleRule {
  uint8_t side, right;
  uint32_t flag;
  int king, rook, rook_to, king_to;
  int empty[3];  // squares that must be empty (0 ends)
  int safe[3];   // squares the king stands on, passes and reaches
};

constexpr CastleRule kCastles[4] = {
    {chess::kWhite, kWhiteKingSide, chess::kCastleKingSide, 95, 98, 96, 97, {96, 97, 0}, {95, 96, 97}},
    {chess::kWhite, kWhiteQueenSide, chess::kCastleQueenSide, 95, 91, 94, 93, {92, 93, 94}, {95, 94, 93}},
    {chess::kBlack, kBlackKingSide, chess::kCastleKingSide, 25, 28, 26, 27, {26, 27, 0}, {25, 26, 27}},
    {chess::kBlack, kBlackQueenSide, chess::kCastleQueenSide, 25, 21, 24, 23, {22, 23, 24}, {25, 24, 23}},
};

const CastleRule* castle_rule(uint8_t side, uint32_t flags) {
  for (const CastleRule& r : kCastles)
    if (r.side == side && (flags & r.flag)) return &r;
  return nullptr;
}

void add_pawn_move(std::vector<StdMove>& out, int from, int to, bool last_rank) {
  if (!last_rank) {
    out.push_back({static_cast<uint8_t>(from), static_cast<uint8_t>(to), 0});
    return;
  }
  for (uint32_t promo : {chess::kPromoQueen, chess::kPromoRook, chess::kPromoBishop, chess::kPromoKnight})
    out.push_back({static_cast<uint8_t>(from), static_cast<uint8_t>(to), promo});
}

void pseudo_moves(const StdPosition& pos, std::vector<StdMove>& out) {
  const Board& b = pos.board;
  const uint8_t s = pos.side;
  const int ahead = s == chess::kWhite ? -10 : 10;
  for (int sq = 21; sq <= 98; ++sq) {
    uint8_t code = b[sq];
    if (!own(code, s)) continue;
    auto add = [&](int to) { out.push_back({static_cast<uint8_t>(sq), static_cast<uint8_t>(to), 0}); };
    switch (type_of(code)) {
      case chess::kPawn: {
        const int rank = chess::rank_of(sq);
        const bool start = s == chess::kWhite ? rank == 2 : rank == 7;
        const int to = sq + ahead;
        const bool last = s == chess::kWhite ? chess::rank_of(to) == 8 : chess::rank_of(to) == 1;
        if (b[to] == chess::kEmpty) {
          add_pawn_move(out, sq, to, last);
          if (start && b[to + ahead] == chess::kEmpty) add(to + ahead);
        }
        for (int side_step : {-1, 1}) {
          int t = to + side_step;
          if (enemy(b[t], s)) add_pawn_move(out, sq, t, last);
          if (pos.ep_landing != 0 && t == pos.ep_landing && b[t] == chess::kEmpty) {
            uint32_t flags = chess::kEnPassant | (side_step == -1 ? chess::kEnPassantLeft : 0);
            out.push_back({static_cast<uint8_t>(sq), static_cast<uint8_t>(t), flags});
          }
        }
        break;
      }
      case chess::kKnight:
        for (int d : kKnightSteps)
          if (b[sq + d] == chess::kEmpty || enemy(b[sq + d], s)) add(sq + d);
        break;
      case chess::kKing:
        for (int d : kKingSteps)
          if (b[sq + d] == chess::kEmpty || enemy(b[sq + d], s)) add(sq + d);
        break;
      default: {
        const uint8_t t = type_of(code);
        for (int dir = 0; dir < 8; ++dir) {
          if (dir < 4 && t == chess::kRook) continue;
          if (dir >= 4 && t == chess::kBishop) continue;
          int d = dir < 4 ? kDiagonals[dir] : kOrthogonals[dir - 4];
          for (int to = sq + d;; to += d) {
            if (b[to] == chess::kEmpty) {
              add(to);
              continue;
            }
            if (enemy(b[to], s)) add(to);
            break;
          }
        }
        break;
      }
    }
  }
  for (const CastleRule& r : kCastles) {
    if (r.side != s || !(pos.castling & r.right)) continue;
    if (b[r.king] != (chess::kKing | s) || b[r.rook] != (chess::kRook | s)) continue;
    bool ok = true;
    for (int e : r.empty)
      if (e != 0 && b[e] != chess::kEmpty) ok = false;
    for (int q : r.safe)
      if (ok && square_attacked(b, q, other(s))) ok = false;
    if (ok) out.push_back({static_cast<uint8_t>(r.king), static_cast<uint8_t>(r.rook), r.flag});
  }
}

}  // namespace

StdPosition start_position() {
  StdPosition pos;
  chess::board_from_string(pos.board, chess::kInitialBoardString);
  pos.side = chess::kWhite;
  pos.castling = kWhiteKingSide | kWhiteQueenSide | kBlackKingSide | kBlackQueenSide;
  pos.ep_landing = 0;
  return pos;
}

uint8_t promotion_piece(uint32_t flags) {
  switch (flags & chess::kPromoMask) {
    case 0: return 0;
    case chess::kPromoKnight: return chess::kKnight;
    case chess::kPromoBishop: return chess::kBishop;
    case chess::kPromoRook: return chess::kRook;
    default: return chess::kQueen;
  }
}

bool same_move(const StdMove& a, const StdMove& b) {
  constexpr uint32_t kKind = chess::kCastleKingSide | chess::kCastleQueenSide | chess::kEnPassant;
  return a.src == b.src && a.dst == b.dst && (a.flags & kKind) == (b.flags & kKind) &&
         promotion_piece(a.flags) == promotion_piece(b.flags);
}

bool square_attacked(const Board& b, int sq, uint8_t by) {
  // Pawns of `by` that stand diagonally behind the square, seen from their side.
  const int behind = by == chess::kWhite ? 10 : -10;
  for (int d : {-1, 1})
    if (b[sq + behind + d] == (chess::kPawn | by)) return true;
  for (int d : kKnightSteps)
    if (b[sq + d] == (chess::kKnight | by)) return true;
  for (int d : kKingSteps)
    if (b[sq + d] == (chess::kKing | by)) return true;
  for (int d : kDiagonals) {
    int to = sq + d;
    while (b[to] == chess::kEmpty) to += d;
    if (b[to] == (chess::kBishop | by) || b[to] == (chess::kQueen | by)) return true;
  }
  for (int d : kOrthogonals) {
    int to = sq + d;
    while (b[to] == chess::kEmpty) to += d;
    if (b[to] == (chess::kRook | by) || b[to] == (chess::kQueen | by)) return true;
  }
  return false;
}

bool in_check(const Board& b, uint8_t side) {
  for (int sq = 21; sq <= 98; ++sq)
    if (b[sq] == (chess::kKing | side)) return square_attacked(b, sq, other(side));
  return false;
}

void apply_to_board(Board& b, uint8_t side, const StdMove& m) {
  if (const CastleRule* r = castle_rule(side, m.flags)) {
    b[r->rook] = chess::kEmpty;
    b[r->king] = chess::kEmpty;
    b[r->rook_to] = chess::kRook | side;
    b[r->king_to] = chess::kKing | side;
    return;
  }
  b[m.dst] = b[m.src];
  b[m.src] = chess::kEmpty;
  if (m.flags & chess::kEnPassant) {
    b[(m.flags & chess::kEnPassantLeft) ? m.src - 1 : m.src + 1] = chess::kEmpty;
  } else if (uint8_t piece = promotion_piece(m.flags)) {
    b[m.dst] = piece | side;
  }
}

namespace {

// Tells whether a move of the side to move leaves its king unattacked, knowing where that king
// stands: the board is scanned for the king once per position, not once per move.
class KingSafety {
 public:
  explicit KingSafety(const StdPosition& pos) : pos_(pos) {
    for (int sq = 21; sq <= 98; ++sq) {
      if (pos.board[sq] != (chess::kKing | pos.side)) continue;
      // With more than one king (a position no game reaches) each move is judged by the first
      // king in board order after it, as in_check finds it.
      kings_ += 1;
      if (king_ == 0) king_ = sq;
    }
  }
  bool allows(const StdMove& m) const {
    Board b = pos_.board;
    apply_to_board(b, pos_.side, m);
    if (kings_ != 1) return !in_check(b, pos_.side);
    int king = king_;
    if (const CastleRule* r = castle_rule(pos_.side, m.flags)) {
      king = r->king_to;
    } else if (m.src == king_) {
      king = m.dst;
    }
    return !square_attacked(b, king, other(pos_.side));
  }

 private:
  const StdPosition& pos_;
  int king_ = 0;
  int kings_ = 0;
};

std::vector<StdMove> pseudo_moves_of(const StdPosition& pos) {
  std::vector<StdMove> pseudo;
  pseudo.reserve(64);
  pseudo_moves(pos, pseudo);
  return pseudo;
}

}  // namespace

std::vector<StdMove> legal_moves(const StdPosition& pos) {
  const KingSafety safety(pos);
  std::vector<StdMove> legal;
  for (const StdMove& m : pseudo_moves_of(pos))
    if (safety.allows(m)) legal.push_back(m);
  return legal;
}

bool has_legal_move(const StdPosition& pos) {
  const KingSafety safety(pos);
  for (const StdMove& m : pseudo_moves_of(pos))
    if (safety.allows(m)) return true;
  return false;
}

bool is_legal(const StdPosition& pos, const StdMove& move) {
  for (const StdMove& m : pseudo_moves_of(pos))
    if (same_move(m, move)) return KingSafety(pos).allows(m);
  return false;
}

void play(StdPosition& pos, const StdMove& m) {
  const uint8_t moved = pos.board[m.src];
  apply_to_board(pos.board, pos.side, m);
  for (const CastleRule& r : kCastles) {
    if (r.side == pos.side && type_of(moved) == chess::kKing) pos.castling &= ~r.right;
    if (m.src == r.rook || m.dst == r.rook || m.src == r.king) pos.castling &= ~r.right;
  }
  pos.castling &= 0x0F;
  const bool double_step = type_of(moved) == chess::kPawn && (m.src - m.dst == 20 || m.dst - m.src == 20);
  pos.ep_landing = double_step ? static_cast<uint8_t>((m.src + m.dst) / 2) : 0;
  pos.side = other(pos.side);
}

std::string san_text(const StdPosition& pos, const StdMove& m) {
  std::string out;
  auto file = [](int sq) { return static_cast<char>('a' + chess::file_of(sq) - 1); };
  auto rank = [](int sq) { return static_cast<char>('0' + chess::rank_of(sq)); };
  if (m.flags & chess::kCastleKingSide) {
    out = "O-O";
  } else if (m.flags & chess::kCastleQueenSide) {
    out = "O-O-O";
  } else {
    const uint8_t type = type_of(pos.board[m.src]);
    const bool capture = pos.board[m.dst] != chess::kEmpty || (m.flags & chess::kEnPassant);
    if (type == chess::kPawn) {
      if (capture) out += {file(m.src), 'x'};
    } else {
      out += chess::PIECECHR(type);
      bool others = false, same_file = false, same_rank = false;
      const KingSafety safety(pos);
      for (const StdMove& o : pseudo_moves_of(pos)) {
        if (o.dst != m.dst || o.src == m.src || type_of(pos.board[o.src]) != type) continue;
        if (o.flags & (chess::kCastleKingSide | chess::kCastleQueenSide)) continue;
        if (!safety.allows(o)) continue;
        others = true;
        if (chess::file_of(o.src) == chess::file_of(m.src)) same_file = true;
        if (chess::rank_of(o.src) == chess::rank_of(m.src)) same_rank = true;
      }
      if (others && !same_file) {
        out += file(m.src);
      } else if (others && !same_rank) {
        out += rank(m.src);
      } else if (others) {
        out += {file(m.src), rank(m.src)};
      }
      if (capture) out += 'x';
    }
    out += {file(m.dst), rank(m.dst)};
    if (uint8_t piece = promotion_piece(m.flags)) out += {'=', chess::PIECECHR(piece)};
  }
  StdPosition after = pos;
  play(after, m);
  if (in_check(after.board, after.side)) out += has_legal_move(after) ? '+' : '#';
  return out;
}

}  // namespace kly::pgn
