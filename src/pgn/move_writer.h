// The text of a move in a written game: standard algebraic from the full rules, or the stored
// descriptive text with what a reader needs besides: the promotion piece ("P-K8=Q"), "e.p."
// for en passant, and "ch" or "mate" after a move that gives check or mate. A descriptive text
// is read back before it is written: where it does not single the move out, an en passant
// capture is named by its pawn's file ("KBPxP e.p."), and any other move is written in
// standard algebraic notation, followed by kFallbackMark (note_text).
#pragma once

#include <string>

#include "chess/full_rules.h"
#include "chess/move_record.h"
#include "notation/workspace.h"
#include "pgn/move_reader.h"
#include "pgn/pgn_game.h"

namespace kly::pgn {

// REQUIRES: the descriptive text is in rec.DN (blank falls back to the standard text when the
// move is legal, else to rec.AN).
std::string descriptive_text(const chess::Position& pos, const chess::MoveRecord& rec);

// The descriptive text checked as above; fallback is set when the standard text was written.
std::string checked_descriptive_text(const ReadPoint& at, const chess::MoveRecord& rec,
                                     notation::Workspace& ws, bool& fallback);

// The text of rec in the notation; for algebraic, REQUIRES: the move is legal in pos.
std::string move_text(Notation notation, const chess::Position& pos, const chess::MoveRecord& rec);

chess::Move std_move_of(const chess::MoveRecord& rec);

}  // namespace kly::pgn
