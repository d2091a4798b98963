// Notes: up to 13 lines of 30 characters tied to a move by a note number (five lowercase hex
// digits; "00000" is no note). A new number is one that no note and no move uses (note_numbers.h);
// the counter in the NOTENUM of the "W" header row follows the greatest number given out. Each
// non-blank line is one notes row (NOTENUM, LINENUM "0" + line, TEXT); blank lines are not stored.
// Rows freed by a replaced note get "~" as their first NOTENUM character and are reused before the
// table grows. A saved note is on disk when SAVENOTE returns (unless a batch collects the changes,
// batch.h).
#pragma once

#include <string>
#include <vector>

#include "chess/move_record.h"
#include "movedb/database.h"
#include "movedb/note.h"

namespace kly::movedb {

inline constexpr int kErrNoCounterRow = 9101, kErrReadCounter = 9102, kErrWriteCounter = 9103;
inline constexpr int kErrNoMoveRow = 9104, kErrReadMoveRow = 9105, kErrWriteMoveRow = 9106;

// Reads the note of the record's NOTENUM into note: 1 when a row was found, else 0 (the note is
// then blank). A number beginning with "~" names no note. Rows of a line past the note's 13 are
// not read.
int LOADNOTE(Database& db, const chess::MoveRecord& rec, Note& note);

// Writes note as the record's note. The text goes under a new number, written and synced before
// the move's row is given the number; the rows of the note it replaces are freed after that
// (free_replaced_note, batch.h). A note left unchanged writes nothing. A record whose number
// begins with "~" (a damaged row) counts as having no note. 0 or -1; on -1 nothing of the note is
// given to the move.
int SAVENOTE(Database& db, chess::MoveRecord& rec, const Note& note);

// A note for a move that has none yet, to be given with others by save_new_notes.
struct NewNote {
  std::string key;  // the move's 69-character key (move_key)
  Note note;
};

// Gives each listed move its note, a batch at a time: the rows of every note are written under
// new numbers and the notes table is synced once; only then are the counter row and the moves
// rows given the numbers, changes the caller commits with the moves table (Batch::commit). So no
// moves row reaches the disk pointing at note rows that are not there. A move whose row is not
// found or already has a note is left as it is (its note's rows stay behind unused). 0, or -1 after
// the error line: 9103 when the numbers would run past fffff (nothing written), 9101/9102 for the
// counter row.
int save_new_notes(Database& db, const std::vector<NewNote>& notes);

// Gives out a new note number: into the counter row, the move's own row and the record's
// NOTENUM. 0 or -1 (after showing the error line); with fffff in use no number
// is left and 9103 is shown without changing anything.
int NEWNOTENUM(Database& db, chess::MoveRecord& rec);

}  // namespace kly::movedb
