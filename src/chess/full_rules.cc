/*
 * Generates chess moves on the mailbox board: pseudo-legal moves for each piece plus castling,
 * filtered by KingSafety. KingSafety plays each move on a copy and asks whether the mover's king
 * is then attacked. play advances a Position's board, castling rights, en passant square and side
 * to move. san_text names a move in algebraic notation, using the same legality test for
 * disambiguation and for the check or mate mark. The 0xFF border cells stop every step and slide,
 * so no move needs a bounds check.
 */
#include "chess/full_rules.h"

#include "chess/move_record.h"

namespace kly::chess {

namespace {

// On the 10-wide grid 10 is one rank and 1 one file; a knight's 21 is two ranks and a file. Two
// border rows at top and bottom keep every step inside the 120 cells: 21 - 21 = 0 and 98 + 21 =
// 119.
constexpr int kKnightSteps[8] = {-21, -19, -12, -8, 8, 12, 19, 21};
constexpr int kKingSteps[8] = {-11, -10, -9, -1, 1, 9, 10, 11};
constexpr int kDiagonals[4] = {-11, -9, 9, 11};
constexpr int kOrthogonals[4] = {-10, -1, 1, 10};

uint8_t type_of(uint8_t code) { return code & 0x0F; }
bool is_piece(uint8_t code) { return code != kEmpty && code != kBorder; }
// Colour is the high nibble, 0x00 or 0x80, compared directly with the side value.
bool own(uint8_t code, uint8_t side) { return is_piece(code) && (code & 0xF0) == side; }
bool enemy(uint8_t code, uint8_t side) { return is_piece(code) && (code & 0xF0) != side; }
uint8_t other(uint8_t side) { return side == kWhite ? kBlack : kWhite; }

struct CastleRule {
  uint8_t side, right;
  uint32_t flag;
  int king, rook, rook_to, king_to;
  int empty[3];  // squares that must be empty (0 ends)
  int safe[3];   // squares the king stands on, passes and reaches
};

// White's king e1 is cell 95 with rooks on 98 and 91; Black's are 25, 28 and 21. A castling move
// is stored from the king's cell to the rook's cell, and flag names the wing.
constexpr CastleRule kCastles[4] = {
    {kWhite, kWhiteKingSide, kCastleKingSide, 95, 98, 96, 97, {96, 97, 0}, {95, 96, 97}},
    {kWhite, kWhiteQueenSide, kCastleQueenSide, 95, 91, 94, 93, {92, 93, 94}, {95, 94, 93}},
    {kBlack, kBlackKingSide, kCastleKingSide, 25, 28, 26, 27, {26, 27, 0}, {25, 26, 27}},
    {kBlack, kBlackQueenSide, kCastleQueenSide, 25, 21, 24, 23, {22, 23, 24}, {25, 24, 23}},
};

// Gives the rule for the side's wing flag, or null for any move that is not castling.
const CastleRule* castle_rule(uint8_t side, uint32_t flags) {
  for (const CastleRule& r : kCastles)
    if (r.side == side && (flags & r.flag)) return &r;
  return nullptr;
}

void add_pawn_move(std::vector<Move>& out, int from, int to, bool last_rank) {
  if (!last_rank) {
    out.push_back({static_cast<uint8_t>(from), static_cast<uint8_t>(to), 0});
    return;
  }
  // A move onto the last rank becomes four moves, one per promotion piece, queen first.
  for (uint32_t promo : {kPromoQueen, kPromoRook, kPromoBishop, kPromoKnight})
    out.push_back({static_cast<uint8_t>(from), static_cast<uint8_t>(to), promo});
}

// The pseudo-legal moves of the piece of the side to move on sq (none when there is none),
// castling left out.
void pseudo_moves_from(const Position& pos, int sq, std::vector<Move>& out) {
  const Board& b = pos.board;
  const uint8_t s = pos.side;
  const int ahead = s == kWhite ? -10 : 10;
  const uint8_t code = b[sq];
  if (!own(code, s)) return;
  auto add = [&](int to) { out.push_back({static_cast<uint8_t>(sq), static_cast<uint8_t>(to), 0}); };
  switch (type_of(code)) {
    case kPawn: {
      const int rank = rank_of(sq);
      // Only from its home rank may a pawn step twice, and only when both squares ahead are empty.
      const bool start = s == kWhite ? rank == 2 : rank == 7;
      const int to = sq + ahead;
      const bool last = s == kWhite ? rank_of(to) == 8 : rank_of(to) == 1;
      if (b[to] == kEmpty) {
        add_pawn_move(out, sq, to, last);
        if (start && b[to + ahead] == kEmpty) add(to + ahead);
      }
      for (int side_step : {-1, 1}) {
        int t = to + side_step;
        // enemy() is false for border cells, so an a- or h-file pawn never captures off the board.
        if (enemy(b[t], s)) add_pawn_move(out, sq, t, last);
        // kEnPassantLeft marks that the captured pawn stands on the file to the left (src - 1),
        // which apply_to_board uses.
        if (pos.ep_landing != 0 && t == pos.ep_landing && b[t] == kEmpty) {
          uint32_t flags = kEnPassant | (side_step == -1 ? kEnPassantLeft : 0);
          out.push_back({static_cast<uint8_t>(sq), static_cast<uint8_t>(t), flags});
        }
      }
      break;
    }
    case kKnight:
      for (int d : kKnightSteps)
        if (b[sq + d] == kEmpty || enemy(b[sq + d], s)) add(sq + d);
      break;
    case kKing:
      for (int d : kKingSteps)
        if (b[sq + d] == kEmpty || enemy(b[sq + d], s)) add(sq + d);
      break;
    default: {
      const uint8_t t = type_of(code);
      // Directions 0-3 are diagonals and 4-7 orthogonals. Rooks skip the first four, bishops the
      // last four, and queens use all eight. Each ray runs to the first occupied cell and adds it
      // only for an enemy piece.
      for (int dir = 0; dir < 8; ++dir) {
        if (dir < 4 && t == kRook) continue;
        if (dir >= 4 && t == kBishop) continue;
        int d = dir < 4 ? kDiagonals[dir] : kOrthogonals[dir - 4];
        for (int to = sq + d;; to += d) {
          if (b[to] == kEmpty) {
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

// The castling moves open to the side to move (its king and rook at home with the right, the
// squares between empty, the king's three squares unattacked).
void castling_moves(const Position& pos, std::vector<Move>& out) {
  const Board& b = pos.board;
  const uint8_t s = pos.side;
  for (const CastleRule& r : kCastles) {
    if (r.side != s || !(pos.castling & r.right)) continue;
    // Rights alone are not enough: the king and rook must still stand on their home cells.
    if (b[r.king] != (kKing | s) || b[r.rook] != (kRook | s)) continue;
    bool ok = true;
    for (int e : r.empty)
      if (e != 0 && b[e] != kEmpty) ok = false;
    // The king may not castle out of, through or into check; its squares are tested only once the
    // squares between are known empty.
    for (int q : r.safe)
      if (ok && square_attacked(b, q, other(s))) ok = false;
    if (ok) out.push_back({static_cast<uint8_t>(r.king), static_cast<uint8_t>(r.rook), r.flag});
  }
}

void pseudo_moves(const Position& pos, std::vector<Move>& out) {
  // Cells 21 to 98 include border columns; own() is false for 0xFF, so those yield nothing.
  for (int sq = 21; sq <= 98; ++sq) pseudo_moves_from(pos, sq, out);
  castling_moves(pos, out);
}

}  // namespace

Position start_position() {
  Position pos;
  board_from_string(pos.board, kInitialBoardString);
  pos.side = kWhite;
  pos.castling = kWhiteKingSide | kWhiteQueenSide | kBlackKingSide | kBlackQueenSide;
  pos.ep_landing = 0;
  return pos;
}

// A right is granted whenever king and rook stand at home, whatever moves came before.
uint8_t castling_rights_at_home(const Board& b) {
  uint8_t rights = 0;
  for (const CastleRule& r : kCastles)
    if (b[r.king] == (kKing | r.side) && b[r.rook] == (kRook | r.side)) rights |= r.right;
  return rights;
}

Position position_of_board(const Board& board, uint8_t side, const MoveRecord* before) {
  Position pos;
  pos.board = board;
  pos.side = side;
  pos.castling = castling_rights_at_home(board);
  pos.ep_landing = 0;
  // Only a pawn move (PM[0] 'P' or 'p') of two ranks (20 cells) without result flags leaves an en
  // passant square, at the midpoint: e2 (85) to e4 (65) gives 75, e3.
  if (before && (before->flags & kResultMask) == 0 &&
      (before->PM[0] == 'P' || before->PM[0] == 'p') &&
      (before->dst - before->src == 20 || before->src - before->dst == 20))
    pos.ep_landing = static_cast<uint8_t>((before->src + before->dst) / 2);
  return pos;
}

Position position_of_key(const std::string& key) {
  Board board;
  board_from_string(board, key.substr(0, 64).c_str());
  // Index 64 'B' means Black to move; anything else, or a 64-letter key, means White.
  return position_of_board(board, key.size() > 64 && key[64] == 'B' ? kBlack : kWhite, nullptr);
}

uint8_t promotion_piece(uint32_t flags) {
  // Any promotion value other than knight, bishop or rook counts as a queen.
  switch (flags & kPromoMask) {
    case 0: return 0;
    case kPromoKnight: return kKnight;
    case kPromoBishop: return kBishop;
    case kPromoRook: return kRook;
    default: return kQueen;
  }
}

bool same_move(const Move& a, const Move& b) {
  // Moves match on squares, kind and promotion piece; kEnPassantLeft and other bits are ignored.
  constexpr uint32_t kKind = kCastleKingSide | kCastleQueenSide | kEnPassant;
  return a.src == b.src && a.dst == b.dst && (a.flags & kKind) == (b.flags & kKind) &&
         promotion_piece(a.flags) == promotion_piece(b.flags);
}

bool square_attacked(const Board& b, int sq, uint8_t by) {
  // Pawns of `by` that stand diagonally behind the square, seen from their side.
  const int behind = by == kWhite ? 10 : -10;
  for (int d : {-1, 1})
    if (b[sq + behind + d] == (kPawn | by)) return true;
  for (int d : kKnightSteps)
    if (b[sq + d] == (kKnight | by)) return true;
  for (int d : kKingSteps)
    if (b[sq + d] == (kKing | by)) return true;
  for (int d : kDiagonals) {
    int to = sq + d;
    while (b[to] == kEmpty) to += d;
    if (b[to] == (kBishop | by) || b[to] == (kQueen | by)) return true;
  }
  for (int d : kOrthogonals) {
    int to = sq + d;
    while (b[to] == kEmpty) to += d;
    if (b[to] == (kRook | by) || b[to] == (kQueen | by)) return true;
  }
  return false;
}

bool in_check(const Board& b, uint8_t side) {
  for (int sq = 21; sq <= 98; ++sq)
    if (b[sq] == (kKing | side)) return square_attacked(b, sq, other(side));
  return false;
}

void apply_to_board(Board& b, uint8_t side, const Move& m) {
  // Castling places king and rook on the rule's fixed cells, whatever m.dst says.
  if (const CastleRule* r = castle_rule(side, m.flags)) {
    b[r->rook] = kEmpty;
    b[r->king] = kEmpty;
    b[r->rook_to] = kRook | side;
    b[r->king_to] = kKing | side;
    return;
  }
  b[m.dst] = b[m.src];
  b[m.src] = kEmpty;
  if (m.flags & kEnPassant) {
    // The pawn taken en passant stands beside the mover on the mover's rank, not on the landing
    // square.
    b[(m.flags & kEnPassantLeft) ? m.src - 1 : m.src + 1] = kEmpty;
  } else if (uint8_t piece = promotion_piece(m.flags)) {
    b[m.dst] = piece | side;
  }
}

namespace {

// Tells whether a move of the side to move leaves its king unattacked, knowing where that king
// stands: the board is scanned for the king once per position, not once per move.
class KingSafety {
 public:
  explicit KingSafety(const Position& pos) : pos_(pos) {
    for (int sq = 21; sq <= 98; ++sq) {
      if (pos.board[sq] != (kKing | pos.side)) continue;
      // With more than one king (a position no game reaches) each move is judged by the first
      // king in board order after it, as in_check finds it.
      kings_ += 1;
      if (king_ == 0) king_ = sq;
    }
  }
  bool allows(const Move& m) const {
    Board b = pos_.board;
    apply_to_board(b, pos_.side, m);
    // With no king, or more than one, the board is rescanned after the move through in_check.
    if (kings_ != 1) return !in_check(b, pos_.side);
    int king = king_;
    // The king ends on castling's target, on m.dst when the king itself moved, and otherwise stays
    // on king_.
    if (const CastleRule* r = castle_rule(pos_.side, m.flags)) {
      king = r->king_to;
    } else if (m.src == king_) {
      king = m.dst;
    }
    return !square_attacked(b, king, other(pos_.side));
  }

 private:
  // Held by reference, so a KingSafety must not outlive the position it was built from.
  const Position& pos_;
  int king_ = 0;
  int kings_ = 0;
};

std::vector<Move> pseudo_moves_of(const Position& pos) {
  std::vector<Move> pseudo;
  pseudo.reserve(64);
  pseudo_moves(pos, pseudo);
  return pseudo;
}

}  // namespace

std::vector<Move> legal_moves(const Position& pos) {
  const KingSafety safety(pos);
  std::vector<Move> legal;
  for (const Move& m : pseudo_moves_of(pos))
    if (safety.allows(m)) legal.push_back(m);
  return legal;
}

// Stops at the first legal move; san_text uses it to tell mate from check.
bool has_legal_move(const Position& pos) {
  const KingSafety safety(pos);
  for (const Move& m : pseudo_moves_of(pos))
    if (safety.allows(m)) return true;
  return false;
}

bool is_legal(const Position& pos, const Move& move) {
  // Only the moves of the piece asked about (and castling, a king's move) are made.
  std::vector<Move> pseudo;
  pseudo.reserve(32);
  // Castling is recognised by its flags whatever src is; other moves are generated only from a
  // cell in the board range.
  if (move.flags & (kCastleKingSide | kCastleQueenSide)) {
    castling_moves(pos, pseudo);
  } else if (move.src >= 21 && move.src <= 98) {
    pseudo_moves_from(pos, move.src, pseudo);
  }
  for (const Move& m : pseudo)
    if (same_move(m, move)) return KingSafety(pos).allows(m);
  return false;
}

void play(Position& pos, const Move& m) {
  const uint8_t moved = pos.board[m.src];
  apply_to_board(pos.board, pos.side, m);
  for (const CastleRule& r : kCastles) {
    // Any king move clears both rights of its side. Moving from or onto a rook's home, or from the
    // king's home, clears that wing's right for either colour, so capturing a rook at home also
    // removes the opponent's right.
    if (r.side == pos.side && type_of(moved) == kKing) pos.castling &= ~r.right;
    if (m.src == r.rook || m.dst == r.rook || m.src == r.king) pos.castling &= ~r.right;
  }
  pos.castling &= 0x0F;
  const bool double_step = type_of(moved) == kPawn && (m.src - m.dst == 20 || m.dst - m.src == 20);
  // Only a pawn's double step leaves an en passant square, the cell it passed; any other move
  // clears it.
  pos.ep_landing = double_step ? static_cast<uint8_t>((m.src + m.dst) / 2) : 0;
  pos.side = other(pos.side);
}

std::string san_text(const Position& pos, const Move& m) {
  std::string out;
  auto file = [](int sq) { return static_cast<char>('a' + file_of(sq) - 1); };
  auto rank = [](int sq) { return static_cast<char>('0' + rank_of(sq)); };
  if (m.flags & kCastleKingSide) {
    out = "O-O";
  } else if (m.flags & kCastleQueenSide) {
    out = "O-O-O";
  } else {
    const uint8_t type = type_of(pos.board[m.src]);
    // En passant counts as a capture even though its destination is empty.
    const bool capture = pos.board[m.dst] != kEmpty || (m.flags & kEnPassant);
    if (type == kPawn) {
      if (capture) out += {file(m.src), 'x'};
    } else {
      out += PIECECHR(type);
      bool others = false, same_file = false, same_rank = false;
      const KingSafety safety(pos);
      // Other pieces of the same type that can legally reach the square decide the qualifier: the
      // file if none shares it, else the rank, else both. Knights on b1 and f1 that can both reach
      // d2 give "Nbd2".
      for (const Move& o : pseudo_moves_of(pos)) {
        if (o.dst != m.dst || o.src == m.src || type_of(pos.board[o.src]) != type) continue;
        if (o.flags & (kCastleKingSide | kCastleQueenSide)) continue;
        if (!safety.allows(o)) continue;
        others = true;
        if (file_of(o.src) == file_of(m.src)) same_file = true;
        if (rank_of(o.src) == rank_of(m.src)) same_rank = true;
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
    if (uint8_t piece = promotion_piece(m.flags)) out += {'=', PIECECHR(piece)};
  }
  Position after = pos;
  play(after, m);
  // The mark comes from the position after the move: '+' when the checked side still has a legal
  // move, '#' when it has none.
  if (in_check(after.board, after.side)) out += has_legal_move(after) ? '+' : '#';
  return out;
}

}  // namespace kly::chess
