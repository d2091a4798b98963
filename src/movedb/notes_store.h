// Notes: up to 13 lines of 30 characters tied to a move by a note number (five lowercase hex
// digits; "00000" is no note). Numbers come from a counter kept in the NOTENUM of the "W" header
// row. Each non-blank line is one notes row (NOTENUM, LINENUM "0" + line, TEXT); blank lines are
// not stored. Rows freed by a shorter note get "~" as their first NOTENUM character and are
// reused before the table grows. A saved note is on disk when SAVENOTE returns.
#pragma once

#include "chess/move_record.h"
#include "movedb/database.h"

namespace kly::movedb {

inline constexpr int kErrNoCounterRow = 9101, kErrReadCounter = 9102, kErrWriteCounter = 9103;
inline constexpr int kErrNoMoveRow = 9104, kErrReadMoveRow = 9105, kErrWriteMoveRow = 9106;

// Fills the note space with the note of the record's NOTENUM: 1 when a row was found, else 0
// (the note space is then blank). A number beginning with "~" names no note.
int LOADNOTE(Database& db, const chess::MoveRecord& rec);

// Writes the note space as the record's note, giving it a number first when it has none (or one
// beginning with "~", which a damaged row may hold). 0 or -1.
int SAVENOTE(Database& db, chess::MoveRecord& rec);

// Gives out the next note number: into the note-number text, the record's NOTENUM, the counter
// row and the move's own row. 0 or -1 (after showing the error line); with the counter at fffff
// no number is left and 9103 is shown without changing anything.
int NEWNOTENUM(Database& db, chess::MoveRecord& rec);

}  // namespace kly::movedb
