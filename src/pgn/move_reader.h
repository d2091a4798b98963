// Reading one written move the way the program reads a typed one: the text goes through move
// entry (descriptive parser first, then the algebraic one, then the matcher) and fills a move
// record, which is completed as the alternates screen completes a typed move (piece letters from
// the board, the other notation from its writer). Where the matcher finds two moves because it
// ignores pins, the one legal move is taken and its text written by the program's own writer
// (the written text would be refused if typed). A standard capture onto the square passed over
// by a double step is read as en passant. Every move must be legal by the full rules.
#pragma once

#include <string>
#include <vector>

#include "chess/full_rules.h"
#include "chess/game_state.h"
#include "chess/move_record.h"
#include "notation/workspace.h"
#include "pgn/pgn_game.h"

namespace kly::pgn {

// Where a move is read: the position by the full rules and the move before it (for en passant;
// a record with a blank PM at the start of a game).
struct ReadPoint {
  chess::Position pos;
  chess::MoveRecord before;
};

ReadPoint start_point();

// Fills rec and move from the written move, or returns false with a reason in error. A text move
// entry refuses is then read in the forms of pgn/move_forms. On failure, ambiguous (when given)
// gets the legal moves the text fits when it fits two or more, and is emptied otherwise.
bool read_move(const ReadPoint& at, notation::Workspace& ws, const PgnMove& written,
               chess::MoveRecord& rec, chess::Move& move, std::string& error,
               std::vector<chess::Move>* ambiguous = nullptr);

// Reads the written move as `choice`, one of the legal moves read_move found it ambiguous among
// (its standard text goes through move entry; the written promotion piece is kept).
bool read_move_as(const ReadPoint& at, notation::Workspace& ws, const PgnMove& written,
                  const chess::Move& choice, chess::MoveRecord& rec, chess::Move& move,
                  std::string& error);

// Reads text as a result word (CHECKMATE, STALEMATE, DRAW, RESIGN, FORFEIT as move entry takes
// them) into a result entry for the position; false when it is none.
bool read_result_word(const ReadPoint& at, notation::Workspace& ws, const std::string& text,
                      chess::MoveRecord& rec);

// The point after a move read at `at`.
ReadPoint next_point(const ReadPoint& at, const chess::MoveRecord& rec, const chess::Move& move);

// A GameState over the point's board and side, whose move before is the point's (list must
// hold two records and outlive the state).
chess::GameState game_state_at(const ReadPoint& at, chess::MoveRecord (&list)[2]);

}  // namespace kly::pgn
