// What move entry does between the keyboard and the record, without the screen: the typed text
// becomes the move text, is parsed (descriptive first, then algebraic) and matched, and an accepted
// text fills a move record. The screen routine ENTERMOVE asks for the text, shows the refusals and
// asks for the promotion piece when fill_move_record says one is needed.
#pragma once

#include <cstdint>

#include "chess/game_state.h"
#include "chess/move_record.h"
#include "notation/workspace.h"

namespace kly::notation {

enum class EntryVerdict {
  kUnreadable,  // neither parser takes the text: ask again without a message
  kNotValid,    // it parses but names no move
  kAmbiguous,   // it names two or more moves
  kAccepted,    // exactly one move, or a result word
};

// The typed text becomes both buffers: the move text in upper case with its first "X" turned into
// the capture mark "x" (later ones stay upper case).
void set_typed_text(Workspace& ws, const char* typed);

// Parses and matches the texts set by set_typed_text.
EntryVerdict read_move_text(const chess::GameState& g, Workspace& ws);

// After kAccepted: fills every field of rec from the board, the side flag and the workspace
// (stored 1, NOTENUM "00000"). PM and PC come from the board (for castling the king and the
// rook). An algebraic en passant text is stored in its short form (exd6ep). A result entry gets
// source square 0 and the destination 1..5 of its word (CHECKMATE, STALEMATE, DRAW, RESIGN,
// FORFEIT). Returns true when a pawn reaches its last rank: the caller must then add the
// promotion piece with add_promotion.
bool fill_move_record(const chess::GameState& g, Workspace& ws, chess::MoveRecord& rec);

// The flag bits an answer to the promotion question stands for: "Q", "R", "B" or "N" as its first
// character; 0 for anything else (lower case included).
uint32_t promotion_flag(const char* answer);
void add_promotion(chess::MoveRecord& rec, uint32_t promotion);

}  // namespace kly::notation
