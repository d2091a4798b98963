// The changes the user made to the open notebook in this session, so that they can be undone and
// redone: newest last, with the changes undone kept for redo until a new change is made. A change
// is kept as the rows it stored and the rows it freed (whole moves records, note number
// included), the notes it rewrote (text before and after) and the move it made the main line.
// Undoing stores the old state again and redoing the new one, through the routines that stored
// the change (ADDAMOVE, DELALT, SAVENOTE, promote_to_main_line), each step committed as they
// commit; a row freed is put back into its own free row when that row is still free, so the
// position keeps the order its moves were stored in. Every step of an undo or a redo may be done
// twice without harm, so a change whose undo stopped part way is undone again whole.
// Lives in memory for one session of one notebook; nothing of it is written to disk.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "chess/move_record.h"
#include "movedb/database.h"
#include "movedb/note.h"

namespace kly::movedb {

// A note rewritten: the move (its key fields) and the text before and after.
struct NoteChange {
  chess::MoveRecord move;
  Note before;
  Note after;
};

// A move made the main line of its position, and the move that was the main line before.
struct PromoteChange {
  chess::MoveRecord promoted;
  chess::MoveRecord former;
};

struct Change {
  std::string what;  // shown after "Undone: " and "Redone: ", e.g. "Nf3 stored"
  std::vector<chess::MoveRecord> added;  // rows the change stored: freed by an undo
  std::vector<chess::MoveRecord> freed;  // rows the change freed: stored again by an undo
  std::vector<NoteChange> notes;
  std::optional<PromoteChange> promote;
};

class ChangeLog {
 public:
  // A new change: the changes undone since the last one can no longer be redone.
  void record(Change change);
  // Undoes the newest change not yet undone (redo: the oldest undone one) and returns the line
  // that says so ("Undone: ...", "Redone: ...", "Nothing to undo.", "Nothing to redo."). When a
  // step fails (its routine has shown its error line), the change stays where it was and the
  // line says the undo (redo) stopped.
  std::string undo(Database& db);
  std::string redo(Database& db);
  // Forgets every change: another notebook, or the same one opened again.
  void clear();

  size_t undoable() const { return done_.size(); }
  size_t redoable() const { return undone_.size(); }

 private:
  std::vector<Change> done_;    // oldest first
  std::vector<Change> undone_;  // the most recently undone last
};

// Stores a freed move again: into the free row it left when that row is still free, else as
// ADDAMOVE stores a move. A move stored already is left as it is. 0 or -1 (after the error line).
int restore_move(Database& db, chess::MoveRecord rec);

// Frees the row of a stored move, as DELALT does for an alternate. 0 (also when the move has no
// row) or -1 (after the error line).
int free_move(Database& db, const chess::MoveRecord& rec);

// The current row of a stored move, read into row: true when the move has one.
bool find_move(Database& db, const chess::MoveRecord& move, chess::MoveRecord& row);

}  // namespace kly::movedb
