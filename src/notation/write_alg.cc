/*
 * Tries up to five algebraic candidates and keeps the first that PARSEALG reads back and MATCHMOVE
 * resolves to this record's squares; every try overwrites the workspace, so the chosen text is
 * what it holds afterwards.
 */
#include "notation/write_alg.h"

#include <cctype>
#include <string>

#include "chess/move_match.h"
#include "notation/parse_alg.h"

namespace kly::notation {

namespace {

char file_letter(int sq) { return static_cast<char>('a' + chess::file_of(sq) - 1); }
char rank_digit(int sq) { return static_cast<char>('0' + chess::rank_of(sq)); }

// Form 1..5 of the move column (capture false) or the capture column (capture true).
std::string candidate(const chess::MoveRecord& rec, int form, bool capture) {
  // Upper-cased because PM may hold a lower-case letter such as 'p', while the parser reads piece
  // letters upper case.
  char piece = static_cast<char>(std::toupper(static_cast<unsigned char>(rec.PM[0])));
  std::string target{file_letter(rec.dst), rank_digit(rec.dst)};
  std::string mark = capture ? "x" : "";
  // A knight g1 to f3 with capture gives, for forms 2 to 5, Nxf3, Ngxf3, N1xf3 and Ng1xf3; form 1
  // is a pawn's (e4 or exd5) and empty for other pieces.
  switch (form) {
    case 1:
      if (piece != 'P') return "";
      return capture ? std::string{file_letter(rec.src)} + mark + target : target;
    case 2: return std::string{piece} + mark + target;
    case 3: return std::string{piece, file_letter(rec.src)} + mark + target;
    case 4: return std::string{piece, rank_digit(rec.src)} + mark + target;
    default: return std::string{piece, file_letter(rec.src), rank_digit(rec.src)} + mark + target;
  }
}

int try_forms(const chess::GameState& g, Workspace& ws, const chess::MoveRecord& rec,
              bool capture) {
  if (!chess::is_playing_square(rec.src) || !chess::is_playing_square(rec.dst)) return 0;
  int count = 0;
  for (int form = 1; form <= 5; ++form) {
    set_texts(ws, candidate(rec, form, capture).c_str());
    // A text the parser refuses counts as zero matches.
    count = PARSEALG(g, ws) == 0 ? chess::MATCHMOVE(g, ws.parsed) : 0;
    if (count == 1 && ws.parsed.matched_src == rec.src && ws.parsed.matched_dst == rec.dst)
      return 1;
  }
  // One match on other squares is reported as 0, so 1 always means this move was taken.
  return count == 1 ? 0 : count;
}

}  // namespace

std::string en_passant_text(int src, int dst) {
  return {file_letter(src), 'x', file_letter(dst), rank_digit(dst), 'e', 'p'};
}

int ALGMOVES(const chess::GameState& g, Workspace& ws, const chess::MoveRecord& rec) {
  return try_forms(g, ws, rec, false);
}

int ALGCAPTURES(const chess::GameState& g, Workspace& ws, const chess::MoveRecord& rec) {
  return try_forms(g, ws, rec, true);
}

void WRITEALG(const chess::GameState& g, Workspace& ws, chess::MoveRecord& rec) {
  if (rec.flags & chess::kResultMask) return;
  if (rec.flags & chess::kCastleKingSide) {
    chess::set_field(rec.AN, 6, "O-O");
    return;
  }
  if (rec.flags & chess::kCastleQueenSide) {
    chess::set_field(rec.AN, 6, "O-O-O");
    return;
  }
  if (rec.flags & chess::kEnPassant) {
    if (!chess::is_playing_square(rec.src) || !chess::is_playing_square(rec.dst)) return;
    chess::set_field(rec.AN, 6, en_passant_text(rec.src, rec.dst).c_str());
    return;
  }
  // A blank captured-piece letter selects the move forms.
  int found = rec.PC[0] == ' ' ? ALGMOVES(g, ws, rec) : ALGCAPTURES(g, ws, rec);
  if (found != 1) return;
  // The move text is padded with blanks before set_field stores it in AN.
  PADTEXT(ws);
  chess::set_field(rec.AN, 6, ws.move);
}

}  // namespace kly::notation
