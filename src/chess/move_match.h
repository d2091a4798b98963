// Deciding which move a parsed text names. FINDSQUARES turns a square description into candidate
// squares on the board; MATCHMOVE tries every pair of a candidate source and a candidate target
// with the movement test of the named piece and counts the pairs that pass (0 no move, 1 exactly
// one, 2 two or more). Castling and en passant have tests of their own. Only piece movement and
// occupancy count: check is never looked at. Everything reads the board as it stands, before the
// move is made; the side flag is the side to move.
#pragma once

#include <cstdint>

#include "chess/game_state.h"
#include "chess/parsed_move.h"

namespace kly::chess {

inline constexpr int kRoleSource = 1, kRoleTarget = 2;

// Fills d.count and d.squares from the board, the side flag and the description's fields. Ranks
// are absolute when algebraic, else counted from the side to move. Returns 0.
int FINDSQUARES(const GameState& g, bool algebraic, SquareDesc& d, int role);

// Movement tests: 1 when the piece on from may move to to under the connector, else 0; 0 at
// once when from equals to or either square is not a playing square.
int PAWNTEST(const GameState& g, char connector, int from, int to);
int KNIGHTTEST(const GameState& g, char connector, int from, int to);
int BISHOPTEST(const GameState& g, char connector, int from, int to);
int ROOKTEST(const GameState& g, char connector, int from, int to);
int QUEENTEST(const GameState& g, char connector, int from, int to);
int KINGTEST(const GameState& g, char connector, int from, int to);
// The movement test of a piece type (1 to 6, colour bits clear); 0 for any other type.
int movement_test(const GameState& g, uint8_t type, char connector, int from, int to);
// Whether the content of to suits the connector for the side to move.
int TARGETTEST(const GameState& g, char connector, int to);

// King and rook in place and the squares between empty; on 1 the matched squares become the
// king's and the rook's square.
int CASTLETEST(const GameState& g, ParsedMove& pm);
// Counts the source candidates that can take the pawn of the move before en passant (stops
// above 1); sets the matched squares (destination = the square passed over) and the direction.
int EPTEST(const GameState& g, ParsedMove& pm);

// The match count 0, 1 or 2 of the parsed move; sets the matched squares when at least 1.
int MATCHMOVE(const GameState& g, ParsedMove& pm);

// The move before the current move index, or nullptr when there is none (no move list, or the
// current index is below 1).
const MoveRecord* move_before(const GameState& g);

}  // namespace kly::chess
