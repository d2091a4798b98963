// The English algebraic writer: gives a move record its AN text by generating and testing. Up to
// five candidate forms of growing length (e4, Nf3, Nbd2, R1e2, Ng1f3 and their capture forms) are
// read back with PARSEALG and matched; the first that names exactly this move (one match, with
// the record's own squares) is taken. Castling gets a fixed text, and en passant the fixed form
// of the capturing file, "x", the landing square and "ep" (exd6ep), which PARSEALG reads back as
// that capture. The board must show the position before the move.
#pragma once

#include <string>

#include "chess/game_state.h"
#include "chess/move_record.h"
#include "notation/workspace.h"

namespace kly::notation {

// Writes AN when a candidate is found or the move is castling or en passant; otherwise (and for
// a result entry) leaves the record unchanged. Overwrites the workspace.
void WRITEALG(const chess::GameState& g, Workspace& ws, chess::MoveRecord& rec);

// The algebraic text of an en passant capture from src landing on dst: "exd6ep".
// REQUIRES: both are playing squares.
std::string en_passant_text(int src, int dst);

// Try the move forms or the capture forms: 1 when a candidate was taken (it is then the move
// text), else the match count of the last candidate tried.
int ALGMOVES(const chess::GameState& g, Workspace& ws, const chess::MoveRecord& rec);
int ALGCAPTURES(const chess::GameState& g, Workspace& ws, const chess::MoveRecord& rec);

}  // namespace kly::notation
