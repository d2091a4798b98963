// The English descriptive parser: castling words, the en passant word, result words and moves
// such as P-K4, NxP, QR-Q1, PxP/5, R/1-K1. It reads the move text (upper case with the capture
// mark as "x"), checks it against the descriptive grammar, reads the source and target parts into
// square descriptions and lets FINDSQUARES fill their candidate squares. Whether the move exists is
// MATCHMOVE's to say.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chess/game_state.h"
#include "notation/workspace.h"

namespace kly::notation {

// 0 when the move text is a descriptive move, castling, en passant or result word; -1 otherwise.
// On 0 the parsed move is complete with its candidate squares.
int PARSEDESC(const chess::GameState& g, Workspace& ws);

// The word checks and the grammar check.
int SPECIALWORDS(Workspace& ws);
// Divides the move text at its first "x" or "-" into the two description texts.
void SPLITDESC(Workspace& ws);
// Reads the two parts into the descriptions; -1 for a part of a length it cannot read.
int DESCFIELDS(Workspace& ws);

// Place of the character in "PBNRQK" plus one; any other character gives 0x50, which no square
// holds.
uint8_t PIECETYPE(char c);

// Shared with the algebraic parser: sets a description's text to the first n characters of text
// (at most 11) and its length.
void set_desc_text(chess::SquareDesc& d, const char* text, size_t n);

// Shared with the algebraic parser: sets the source description to the pawns that can answer the
// move before (which must be a pawn move) and finds them. 0, or -1 when the move before is no
// pawn move.
int en_passant_source(const chess::GameState& g, Workspace& ws);

}  // namespace kly::notation
