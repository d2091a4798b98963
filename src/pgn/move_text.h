// The text of a move in a written game: standard algebraic from the full rules, or the stored
// descriptive text with what a reader needs besides: the promotion piece ("P-K8=Q"), "e.p."
// for en passant, and "ch" or "mate" after a move that gives check or mate.
#pragma once

#include <string>

#include "chess/move_record.h"
#include "pgn/pgn_game.h"
#include "pgn/std_rules.h"

namespace kly::pgn {

// REQUIRES: the descriptive text is in rec.DN (blank falls back to the standard text when the
// move is legal, else to rec.AN).
std::string descriptive_text(const StdPosition& pos, const chess::MoveRecord& rec);

// The text of rec in the notation; for algebraic, REQUIRES: the move is legal in pos.
std::string move_text(Notation notation, const StdPosition& pos, const chess::MoveRecord& rec);

StdMove std_move_of(const chess::MoveRecord& rec);

}  // namespace kly::pgn
