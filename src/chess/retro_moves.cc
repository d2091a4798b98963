/*
 * Produces candidate boards one move before a given board. retro_boards first counts the pieces
 * and pawns of the side to move and the pawns of the side that just moved. It then walks the
 * mover's pieces and has RetroScan undo each kind of move. Each undone move copies the board,
 * edits the copy and appends it to out, and the counts decide which taken pieces and promotions
 * may be restored.
 */
#include "chess/retro_moves.h"

namespace kly::chess {

namespace {

constexpr int kKnightSteps[8] = {-21, -19, -12, -8, 8, 12, 19, 21};
constexpr int kKingSteps[8] = {-11, -10, -9, -1, 1, 9, 10, 11};
constexpr int kDiagonals[4] = {-11, -9, 9, 11};
constexpr int kStraights[4] = {-10, -1, 1, 10};
constexpr uint8_t kTakeable[5] = {kPawn, kKnight, kBishop, kRook, kQueen};

uint8_t type_of(uint8_t code) { return static_cast<uint8_t>(code & 0x7F); }

struct RetroScan {
  const Board& board;
  uint8_t mover, opponent;
  int opponent_pieces = 0, opponent_pawns = 0, mover_pawns = 0;
  std::vector<Board> out;

  // The board before `piece` moved from `from` to `to` (both squares as the board now stands:
  // `from` empty), with nothing taken on `to`, or with each piece that could have been taken.
  void add(int from, int to, uint8_t piece, bool may_take) {
    Board before = board;
    before[from] = piece;
    before[to] = kEmpty;
    out.push_back(before);
    // Restoring a taken piece needs the opponent under 16 pieces now. A pawn is also barred when
    // the opponent already has 8 pawns, or when the square is on a first or last rank.
    if (!may_take || opponent_pieces >= 16) return;
    for (uint8_t t : kTakeable) {
      if (t == kPawn && (opponent_pawns >= 8 || rank_of(to) == 1 || rank_of(to) == 8)) continue;
      before[to] = static_cast<uint8_t>(t | opponent);
      out.push_back(before);
    }
  }

  // is_playing_square stops steps and slides at the board edge.
  bool empty(int sq) const { return is_playing_square(sq) && board[sq] == kEmpty; }

  void pawn(int sq) {
    const int back = mover == kWhite ? 10 : -10;  // towards the pawn's own side
    const uint8_t pawn_code = static_cast<uint8_t>(kPawn | mover);
    const auto source_rank_ok = [](int from) { return rank_of(from) >= 2 && rank_of(from) <= 7; };
    // For White, a pawn now on rank 4 with both squares behind it empty gives a single step from
    // rank 3 and a double step from rank 2.
    if (empty(sq + back) && source_rank_ok(sq + back)) {
      add(sq + back, sq, pawn_code, false);
      const int double_rank = mover == kWhite ? 4 : 5;
      if (rank_of(sq) == double_rank && empty(sq + 2 * back)) add(sq + 2 * back, sq, pawn_code, false);
    }
    for (int side : {-1, 1}) {
      const int from = sq + back + side;
      if (!empty(from) || !source_rank_ok(from)) continue;
      add(from, sq, pawn_code, true);
      // En passant: the pawn taken stood beside the source, behind the square reached.
      const int ep_rank = mover == kWhite ? 6 : 3;
      // A white pawn now on rank 6 that came diagonally from rank 5 may have taken en passant only
      // if the square behind it on rank 5 is empty. That square gets the opponent's pawn back.
      if (rank_of(sq) == ep_rank && empty(sq + back) && opponent_pieces < 16 && opponent_pawns < 8) {
        Board before = board;
        before[from] = pawn_code;
        before[sq] = kEmpty;
        before[sq + back] = static_cast<uint8_t>(kPawn | opponent);
        out.push_back(before);
      }
    }
  }

  void promoted(int sq) {
    // Undoing a promotion restores a pawn, which cannot happen while the mover already has eight.
    if (mover_pawns >= 8 || rank_of(sq) != (mover == kWhite ? 8 : 1)) return;
    const int back = mover == kWhite ? 10 : -10;
    const uint8_t pawn_code = static_cast<uint8_t>(kPawn | mover);
    if (empty(sq + back)) add(sq + back, sq, pawn_code, false);
    for (int side : {-1, 1})
      if (empty(sq + back + side)) add(sq + back + side, sq, pawn_code, true);
  }

  void steps(int sq, const int (&offsets)[8]) {
    for (int d : offsets)
      if (empty(sq + d)) add(sq + d, sq, board[sq], true);
  }

  void slides(int sq, const int (&directions)[4]) {
    // Each empty square up to the first occupied or off-board square is a possible origin.
    for (int d : directions)
      for (int from = sq + d; empty(from); from += d) add(from, sq, board[sq], true);
  }

  // King and rook on their castled squares, their home squares empty.
  void castled(int king_sq) {
    const int home = mover == kWhite ? 95 : 25;
    const uint8_t rook = static_cast<uint8_t>(kRook | mover);
    for (int dir : {1, -1}) {
      const int king_to = home + 2 * dir, rook_to = home + dir;
      const int rook_home = dir == 1 ? home + 3 : home - 4;
      // On the kingside (dir 1), a king on home+2 and a rook on home+1, with home and home+3
      // empty, gives the king back on home and the rook on home+3. The queenside uses home-2,
      // home-1 and home-4. No piece can have been taken.
      if (king_sq != king_to || board[rook_to] != rook || !empty(home) || !empty(rook_home)) continue;
      Board before = board;
      before[home] = board[king_sq];
      before[rook_home] = rook;
      before[king_to] = kEmpty;
      before[rook_to] = kEmpty;
      out.push_back(before);
    }
  }
};

}  // namespace

std::vector<Board> retro_boards(const Board& board, uint8_t side_to_move) {
  // The side to move is the one whose pieces may have been taken, and the mover is the other
  // colour bit.
  const uint8_t opponent = static_cast<uint8_t>(side_to_move & 0x80);
  RetroScan scan{board, static_cast<uint8_t>(opponent ^ 0x80), opponent, 0, 0, 0, {}};
  for (int i = 0; i < 64; ++i) {
    const uint8_t code = board[square_of_index(i)];
    if (code == kEmpty) continue;
    if ((code & 0x80) == scan.opponent) {
      ++scan.opponent_pieces;
      if (type_of(code) == kPawn) ++scan.opponent_pawns;
    } else if (type_of(code) == kPawn) {
      ++scan.mover_pawns;
    }
  }
  for (int i = 0; i < 64; ++i) {
    const int sq = square_of_index(i);
    const uint8_t code = board[sq];
    if (code == kEmpty || (code & 0x80) != scan.mover) continue;
    switch (type_of(code)) {
      case kPawn: scan.pawn(sq); break;
      case kKnight: scan.steps(sq, kKnightSteps); break;
      case kBishop: scan.slides(sq, kDiagonals); break;
      case kRook: scan.slides(sq, kStraights); break;
      case kQueen: scan.slides(sq, kDiagonals); scan.slides(sq, kStraights); break;
      case kKing: scan.steps(sq, kKingSteps); scan.castled(sq); break;
      default: break;
    }
    // Pieces of the types from kBishop to kQueen may have been pawns that promoted on this square.
    if (type_of(code) >= kBishop && type_of(code) <= kQueen) scan.promoted(sq);
  }
  return scan.out;
}

}  // namespace kly::chess
