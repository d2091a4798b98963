/*
 * Turns typed move text into a parse verdict and then into a filled move record. set_typed_text
 * must run first. read_move_text tries the descriptive parser and falls back to the algebraic one
 * only when that fails. fill_move_record, run after kAccepted, sets the record's flags and encodes
 * it, and add_promotion re-encodes once the promotion bits are known.
 */
#include "notation/move_entry.h"

#include "chess/move_match.h"
#include "notation/parse_alg.h"
#include "notation/parse_desc.h"
#include "notation/write_alg.h"

namespace kly::notation {

void set_typed_text(Workspace& ws, const char* typed) {
  copy_text(ws.typed, typed);
  copy_text(ws.move, typed);
  bool marked = false;
  for (char* p = ws.move; *p; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    // Upper-casing comes first in each step, so a typed lower-case x is the one marked: nxp
    // becomes NxP.
    if (*p == 'X' && !marked) {
      *p = 'x';
      marked = true;
    }
  }
}

EntryVerdict read_move_text(const chess::GameState& g, Workspace& ws) {
  if (PARSEDESC(g, ws) != 0 && PARSEALG(g, ws) != 0) return EntryVerdict::kUnreadable;
  if (ws.parsed.result != 0) return EntryVerdict::kAccepted;
  // MATCHMOVE's count of matching moves picks the verdict; a result word skips matching.
  switch (chess::MATCHMOVE(g, ws.parsed)) {
    case 0: return EntryVerdict::kNotValid;
    case 1: return EntryVerdict::kAccepted;
    default: return EntryVerdict::kAmbiguous;
  }
}

bool fill_move_record(const chess::GameState& g, Workspace& ws, chess::MoveRecord& rec) {
  const chess::ParsedMove& pm = ws.parsed;
  chess::BOARDSTR(g.board, rec.FRS);
  chess::set_field(rec.TURN, 1, g.side == chess::kWhite ? "W" : "B");
  if (pm.result != 0) {
    rec.src = 0;
    rec.dst = pm.result_word;
  } else {
    rec.src = pm.matched_src;
    rec.dst = pm.matched_dst;
  }
  PADTEXT(ws);
  if (pm.algebraic) {
    // An en passant text may be longer than the field (exd6 e.p.): it is stored in the one
    // form that reads back as the same capture.
    if (pm.en_passant && chess::is_playing_square(rec.src) && chess::is_playing_square(rec.dst))
      chess::set_field(rec.AN, 6, en_passant_text(rec.src, rec.dst).c_str());
    else
      chess::set_field(rec.AN, 6, ws.move);
    chess::set_field(rec.DN, 10, "");
  } else {
    chess::set_field(rec.DN, 10, ws.move);
    chess::set_field(rec.AN, 6, "");
  }
  if (pm.result != 0) {
    rec.PM[0] = ' ';
    rec.PC[0] = ' ';
  } else {
    rec.PM[0] = chess::PIECECHR(g.board[rec.src]);
    rec.PC[0] = chess::PIECECHR(g.board[rec.dst]);
  }
  rec.PM[1] = rec.PC[1] = '\0';
  bool promotion = false;
  rec.flags = 0;
  if (pm.castling) {
    rec.flags = pm.castle_side == chess::kCastleQueen ? chess::kCastleQueenSide
                                                      : chess::kCastleKingSide;
  } else if (pm.en_passant) {
    rec.flags = chess::kEnPassant | (pm.ep_left ? chess::kEnPassantLeft : 0);
  } else if (pm.result != 0) {
    rec.flags = pm.result;
  } else {
    // Only a plain move can promote; castling, en passant and result entries leave promotion
    // false.
    promotion = (rec.PM[0] == 'P' && rec.dst >= 21 && rec.dst <= 28) ||
                (rec.PM[0] == 'p' && rec.dst >= 91 && rec.dst <= 98);
  }
  // Encoding follows the flags, so add_promotion has to encode again after adding bits.
  chess::encode_record(rec);
  chess::set_field(rec.NOTENUM, 5, "00000");
  rec.stored = 1;
  return promotion;
}

uint32_t promotion_flag(const char* answer) {
  // A null answer reads as no character and gives 0.
  switch (answer ? answer[0] : '\0') {
    case 'Q': return chess::kPromoQueen;
    case 'R': return chess::kPromoRook;
    case 'B': return chess::kPromoBishop;
    case 'N': return chess::kPromoKnight;
    default: return 0;
  }
}

void add_promotion(chess::MoveRecord& rec, uint32_t promotion) {
  rec.flags |= promotion;
  chess::encode_record(rec);
}

}  // namespace kly::notation
