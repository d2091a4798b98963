/*
 * Writes a move's text and, for descriptive notation, checks it by parsing it back with the reader
 * at the same point. A text that does not lead back to the same move is first retried for en
 * passant with the capturing pawn's file named. Failing that, the standard text is written and the
 * caller is told through fallback.
 */
#include "pgn/move_writer.h"

#include <sstream>

#include "pgn/pgn_reader.h"

namespace kly::pgn {

namespace {

std::string trimmed(const char* field) {
  std::string s(field);
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

// Indexed by file_of(src) - 1, so file 1 gives "QR" and file 8 gives "KR".
constexpr const char* kFileWords[8] = {"QR", "QN", "QB", "Q", "K", "KB", "KN", "KR"};

// " ch" or " mate" after a move that gives check or mate, else "".
std::string check_mark(const chess::Position& pos, const chess::Move& m) {
  chess::Position after = pos;
  chess::play(after, m);
  // Checkmate is check with no legal move left; play works on a copy, so pos is unchanged.
  if (!chess::in_check(after.board, after.side)) return "";
  return chess::has_legal_move(after) ? " ch" : " mate";
}

// Whether the written text reads back at `at` as move m.
bool reads_back(const ReadPoint& at, notation::Workspace& ws, const std::string& text,
                const chess::Move& m) {
  std::istringstream in(text);
  std::string word;
  PgnMove written;
  // Only the first word is the move; of the later words only "e.p." counts, so a trailing " ch" or
  // " mate" is passed over.
  if (!(in >> word) || !split_move_marks(word, written)) return false;
  while (in >> word)
    if (word == "e.p.") written.ep_mark = true;
  chess::MoveRecord rec;
  chess::Move read;
  std::string error;
  // The text counts only when read_move succeeds and yields exactly m; a text that fits several
  // moves fails read_move.
  return read_move(at, ws, written, rec, read, error) && chess::same_move(read, m);
}

}  // namespace

chess::Move std_move_of(const chess::MoveRecord& rec) {
  constexpr uint32_t kKinds = chess::kCastleKingSide | chess::kCastleQueenSide | chess::kEnPassant |
                              chess::kEnPassantLeft | chess::kPromoMask;
  return chess::Move{rec.src, rec.dst, rec.flags & kKinds};
}

std::string descriptive_text(const chess::Position& pos, const chess::MoveRecord& rec) {
  const chess::Move m = std_move_of(rec);
  std::string text = trimmed(rec.DN);
  if (text.empty()) return chess::is_legal(pos, m) ? chess::san_text(pos, m) : trimmed(rec.AN);
  if (m.flags & chess::kEnPassant) {
    text = "PxP e.p.";
  } else if (uint8_t piece = chess::promotion_piece(m.flags)) {
    text += "=";
    text += chess::PIECECHR(piece);
  }
  return text + check_mark(pos, m);
}

std::string checked_descriptive_text(const ReadPoint& at, const chess::MoveRecord& rec,
                                     notation::Workspace& ws, bool& fallback) {
  // Cleared first so that every early return reports no fallback.
  fallback = false;
  const chess::Move m = std_move_of(rec);
  std::string text = descriptive_text(at.pos, rec);
  // A move the full rules refuse cannot be read back; its stored text is all there is.
  if (!chess::is_legal(at.pos, m)) return text;
  // The writer leaves the text blank where it finds no form.
  if (!trimmed(rec.DN).empty() && reads_back(at, ws, text, m)) return text;
  // Plain "PxP e.p." may fit two pawns; naming the file, e.g. file 6 gives "KBPxP e.p.", singles
  // the capturing pawn out.
  if (m.flags & chess::kEnPassant) {
    const std::string named =
        std::string(kFileWords[chess::file_of(m.src) - 1]) + "PxP e.p." + check_mark(at.pos, m);
    if (reads_back(at, ws, named, m)) return named;
  }
  fallback = true;
  // Reached only when no descriptive form reads back as the move.
  return chess::san_text(at.pos, m);
}

std::string move_text(Notation notation, const chess::Position& pos, const chess::MoveRecord& rec) {
  if (notation == Notation::kDescriptive) return descriptive_text(pos, rec);
  return chess::san_text(pos, std_move_of(rec));
}

}  // namespace kly::pgn
