/*
 * Gives the text of a move in a game file: standard algebraic from the rules, or the stored
 * descriptive text completed for a reader. The descriptive suffixes are found by playing the move
 * on a copy of the position.
 */
#include "pgn/move_text.h"

namespace kly::pgn {

namespace {

std::string trimmed(const char* field) {
  std::string s(field);
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

}  // namespace

StdMove std_move_of(const chess::MoveRecord& rec) {
  // The record's flags hold more than the move's kind; only the castling, en passant and promotion
  // bits are kept, so the move plays and compares as the rules expect.
  constexpr uint32_t kKinds = chess::kCastleKingSide | chess::kCastleQueenSide | chess::kEnPassant |
                              chess::kEnPassantLeft | chess::kPromoMask;
  return StdMove{rec.src, rec.dst, rec.flags & kKinds};
}

std::string descriptive_text(const StdPosition& pos, const chess::MoveRecord& rec) {
  const StdMove m = std_move_of(rec);
  std::string text = trimmed(rec.DN);
  // A move the rules refuse has no standard text, so its stored algebraic text is used as it
  // stands.
  if (text.empty()) return is_legal(pos, m) ? san_text(pos, m) : trimmed(rec.AN);
  if (m.flags & chess::kEnPassant) {
    text = "PxP e.p.";
  } else if (uint8_t piece = promotion_piece(m.flags)) {
    text += "=";
    text += chess::PIECECHR(piece);
  }
  StdPosition after = pos;
  play(after, m);
  // Mate is check with no legal reply in the position after the move.
  if (in_check(after.board, after.side)) text += legal_moves(after).empty() ? " mate" : " ch";
  return text;
}

std::string move_text(Notation notation, const StdPosition& pos, const chess::MoveRecord& rec) {
  if (notation == Notation::kDescriptive) return descriptive_text(pos, rec);
  return san_text(pos, std_move_of(rec));
}

}  // namespace kly::pgn
