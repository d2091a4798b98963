// The main line of a position: of the moves stored for a board and side to move, the one stored
// first, that is the one whose row has the lowest record number (result entries are not moves and
// are never the main line). It is the order of position_rows in stored order, which export (the
// main continuation), the book (the greatest weight) and lookup (listed first) all read; the
// alternates screen marks that move and can make another move the main line.
//
// Making a move the main line exchanges the contents of two rows of the moves table: the main
// line's row takes the chosen move (with its note number, flag and notation) and the chosen move's
// row the former main line, in one commit of the moves table. Every other row, and every note,
// stays as it was; the index follows the two changed keys.
#pragma once

#include <optional>
#include <string>

#include "chess/game_state.h"
#include "chess/move_record.h"
#include "movedb/database.h"
#include "movedb/stored_positions.h"

namespace kly::movedb {

// Error numbers, shown with ALTERROR as the alternates screen's other errors are.
inline constexpr int kErrPromoteRead = 8201, kErrPromoteWrite = 8202;

// The main line's row of the position (key: board string + "W" or "B"), or none when nothing but
// result entries (or nothing at all) is stored there. Raises kErrRowRead on an unreadable row.
std::optional<StoredRow> main_line_row(Database& db, const std::string& key);

// The index in the alternates array (filled by SCANALTS for the board's position) of the main
// line, or -1 when fewer than two alternates are listed, when the main line is not among them, or
// when its rows cannot be read (SCANALTS has then shown its error line already).
int main_line_alternate(Database& db, const chess::GameState& game, int count);

enum class PromoteResult {
  kPromoted,     // the move is now the main line, committed
  kAlreadyMain,  // it was the main line: nothing written
  kNotAMove,     // a result entry, or no row of its position holds it: nothing written
  kFailed,       // an error line was shown; both rows hold what they held before
};

// Makes the stored move rec (its FRS, TURN, SRC and DST) the main line of its position and
// commits it. When a write or the commit fails, both rows are written back as they were and
// committed again, so that the position keeps its old order whole, and the error line is shown.
PromoteResult promote_to_main_line(Database& db, const chess::MoveRecord& rec);

}  // namespace kly::movedb
