// The English algebraic parser: e4, Nf3, exd5, Nbd2, R1e2, Ng1xf3, and en passant texts (any text
// containing "EP" or "E.P." in any case). It works on the typed text as typed, so piece letters
// are upper case and files and the capture mark lower case; ranks are absolute.
#pragma once

#include "chess/game_state.h"
#include "notation/workspace.h"

namespace kly::notation {

// Replaces the move text by the typed text and reads it. 0 when it is an algebraic move or en
// passant text (the parsed move then complete with its candidate squares), -1 otherwise.
int PARSEALG(const chess::GameState& g, Workspace& ws);

// The en passant check and the grammar check.
int ALGSYNTAX(Workspace& ws);
// Reads the text into the descriptions by its length (2 to 6); -1 for any other length.
int ALGFIELDS(Workspace& ws);

}  // namespace kly::notation
