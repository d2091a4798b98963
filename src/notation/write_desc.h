// The English descriptive writer: gives a move record its DN text by generating and testing.
// Candidate texts are joined from a source form and a target form, taken pairwise from a fixed list
// that runs from the plainest (N-B3, PxP) to the most qualified (N/N1-KB3, R/K1xP/K5); each is
// read back with PARSEDESC and matched, and the first that names exactly this move (one match,
// with the record's own squares) is taken. Castling and en passant get fixed texts. The board
// must show the position before the move and the side flag must be the mover.
#pragma once

#include "chess/game_state.h"
#include "chess/move_record.h"
#include "notation/workspace.h"

namespace kly::notation {

// Writes DN when a candidate is found or the move is castling or en passant; otherwise (and for
// a result entry) leaves the record unchanged. Overwrites the workspace.
void WRITEDESC(const chess::GameState& g, Workspace& ws, chess::MoveRecord& rec);

// Try the move pairs or the capture pairs: 1 when a candidate was taken (it is then the move
// text), else the match count of the last candidate tried.
int DESCMOVES(const chess::GameState& g, Workspace& ws, const chess::MoveRecord& rec);
int DESCCAPTURES(const chess::GameState& g, Workspace& ws, const chess::MoveRecord& rec);

}  // namespace kly::notation
