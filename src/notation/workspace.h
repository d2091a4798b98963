// The buffers a reader of moves works in: the typed text (as the user typed it), the move text
// (what the parsers read), and the parsed move with its matched squares. Move entry fills the two
// texts before parsing; the writers put each candidate text in both. Everything here is rewritten
// by the next parse, so whoever needs a result copies it out first.
#pragma once

#include "chess/parsed_move.h"

namespace kly::notation {

inline constexpr int kMoveTextMax = 10;  // characters of a move text

struct Workspace {
  char typed[kMoveTextMax + 2] = {};
  char move[kMoveTextMax + 2] = {};
  chess::ParsedMove parsed;
};

// Copies text (cut to 10 characters) into a move-text buffer.
void copy_text(char* dst, const char* text);
// Makes text both the typed text and the move text, unchanged (how the writers present a
// candidate).
void set_texts(Workspace& ws, const char* text);
// Appends blanks to the move text up to 10 characters and terminates it after the tenth.
void PADTEXT(Workspace& ws);

}  // namespace kly::notation
