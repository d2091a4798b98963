// Candidate texts from short to long, each read by the parsers and the matcher like typed text.
#include "notation/squares_to_text.h"

#include <cstdlib>
#include <vector>

#include "chess/board.h"
#include "notation/move_entry.h"
#include "notation/workspace.h"

namespace kly::notation {
namespace {

using chess::file_of;
using chess::rank_of;

std::string square_name(int sq) {
  return {static_cast<char>('a' + file_of(sq) - 1), static_cast<char>('0' + rank_of(sq))};
}

// Whether text, entered now, would be taken as exactly the move from -> to.
bool names_exactly(const chess::GameState& g, const std::string& text, int from, int to) {
  Workspace ws;
  set_typed_text(ws, text.c_str());
  if (read_move_text(g, ws) != EntryVerdict::kAccepted) return false;
  return ws.parsed.matched_src == from && ws.parsed.matched_dst == to;
}

EntryVerdict verdict_of(const chess::GameState& g, const std::string& text) {
  Workspace ws;
  set_typed_text(ws, text.c_str());
  return read_move_text(g, ws);
}

// The descriptive name of a square for the mover: wing and file letters and the rank counted from
// the mover's side (K4, QB3, KR8).
std::string descriptive_square(int sq, uint8_t side) {
  static const char* const kFiles[8] = {"QR", "QN", "QB", "Q", "K", "KB", "KN", "KR"};
  const int rank = side == chess::kWhite ? rank_of(sq) : 9 - rank_of(sq);
  return std::string(kFiles[file_of(sq) - 1]) + static_cast<char>('0' + rank);
}

std::string pawn_text(const chess::GameState& g, int from, int to) {
  const char file = static_cast<char>('a' + file_of(from) - 1);
  if (file_of(from) == file_of(to)) {
    const std::string push = square_name(to);
    if (names_exactly(g, push, from, to)) return push;
    // Only the pawns on the source's rank, so only this pawn, can be read from this text.
    const int rank = g.side == chess::kWhite ? rank_of(from) : 9 - rank_of(from);
    return std::string("P/") + static_cast<char>('0' + rank) + "-" +
           descriptive_square(to, g.side);
  }
  const std::string capture = std::string(1, file) + "x" + square_name(to);
  if (g.board[to] == chess::kEmpty && std::abs(file_of(from) - file_of(to)) == 1) {
    // Onto an empty square beside: en passant, which names the capturing pawn by the move before
    // only; two pawns that could take make it ambiguous, as typing it would.
    const std::string ep = capture + " ep";
    if (names_exactly(g, ep, from, to) || verdict_of(g, ep) == EntryVerdict::kAmbiguous) {
      return ep;
    }
  }
  return capture;  // a pawn of this file only, so it names this move or none
}

std::string piece_text(const chess::GameState& g, int from, int to, char letter) {
  const bool takes = g.board[to] != chess::kEmpty && (g.board[to] & 0x80) != g.side;
  const std::string target = (takes ? "x" : "") + square_name(to);
  const std::string at = square_name(from);
  const std::vector<std::string> candidates = {
      letter + target, letter + at.substr(0, 1) + target, letter + at.substr(1, 1) + target};
  for (const std::string& text : candidates) {
    if (names_exactly(g, text, from, to)) return text;
  }
  return letter + at + target;  // both squares: this move or none
}

}  // namespace

std::string square_move_text(const chess::GameState& g, int from, int to) {
  const uint8_t piece = g.board[from];
  if (piece == chess::kEmpty || piece == chess::kBorder || (piece & 0x80) != g.side) return "";
  const uint8_t type = piece & 7;
  if (type == chess::kKing && rank_of(from) == rank_of(to)) {
    const bool own_rook = g.board[to] == (chess::kRook | g.side);
    if (std::abs(to - from) == 2 || own_rook) return to > from ? "O-O" : "O-O-O";
  }
  if (type == chess::kPawn) return pawn_text(g, from, to);
  return piece_text(g, from, to, chess::PIECECHR(type));
}

}  // namespace kly::notation
