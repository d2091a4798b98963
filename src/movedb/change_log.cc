#include "movedb/change_log.h"

#include <cstring>

#include "chess/game_state.h"
#include "movedb/batch.h"
#include "movedb/error_boundary.h"
#include "movedb/main_line.h"
#include "movedb/moves_store.h"
#include "movedb/notes_store.h"
#include "movedb/row_access.h"
#include "movedb/schema.h"

namespace kly::movedb {

namespace {

bool has_note_number(const chess::MoveRecord& rec) {
  return std::strncmp(rec.NOTENUM, "00000", 5) != 0 && rec.NOTENUM[0] != kFreeMark;
}

// Writes text as the note of the move's row, unless the row has no note and the text is blank.
int write_note(Database& db, const chess::MoveRecord& move, const Note& text) {
  chess::MoveRecord row{};
  if (!find_move(db, move, row)) return 0;  // the move is gone: its note with it
  if (!has_note_number(row) && text == Note{}) return 0;
  return SAVENOTE(db, row, text);
}

int promote(Database& db, const chess::MoveRecord& move) {
  return promote_to_main_line(db, move) == PromoteResult::kFailed ? -1 : 0;
}

// The steps that take the notebook from after the change back to before it.
int undo_steps(Database& db, const Change& c) {
  if (c.promote && promote(db, c.promote->former) != 0) return -1;
  for (auto it = c.notes.rbegin(); it != c.notes.rend(); ++it)
    if (write_note(db, it->move, it->before) != 0) return -1;
  for (auto it = c.freed.rbegin(); it != c.freed.rend(); ++it)
    if (restore_move(db, *it) != 0) return -1;
  for (auto it = c.added.rbegin(); it != c.added.rend(); ++it)
    if (free_move(db, *it) != 0) return -1;
  return 0;
}

// The steps that take it from before the change to after it again.
int redo_steps(Database& db, const Change& c) {
  for (const chess::MoveRecord& m : c.added)
    if (restore_move(db, m) != 0) return -1;
  for (const chess::MoveRecord& m : c.freed)
    if (free_move(db, m) != 0) return -1;
  for (const NoteChange& n : c.notes)
    if (write_note(db, n.move, n.after) != 0) return -1;
  if (c.promote && promote(db, c.promote->promoted) != 0) return -1;
  return 0;
}

// Runs the steps under an error frame: an engine error stops them as a failed step does.
bool run_steps(Database& db, int (*steps)(Database&, const Change&), const Change& c) {
  int result = -1;
  DbError error;
  if (!guarded(db, [&] { result = steps(db, c); }, &error)) {
    db.messages.show_error(describe(error).c_str());
    return false;
  }
  return result == 0;
}

}  // namespace

void ChangeLog::record(Change change) {
  done_.push_back(std::move(change));
  undone_.clear();
}

std::string ChangeLog::undo(Database& db) {
  if (done_.empty()) return "Nothing to undo.";
  if (!run_steps(db, undo_steps, done_.back())) return "Undo stopped: " + done_.back().what;
  undone_.push_back(std::move(done_.back()));
  done_.pop_back();
  return "Undone: " + undone_.back().what;
}

std::string ChangeLog::redo(Database& db) {
  if (undone_.empty()) return "Nothing to redo.";
  if (!run_steps(db, redo_steps, undone_.back())) return "Redo stopped: " + undone_.back().what;
  done_.push_back(std::move(undone_.back()));
  undone_.pop_back();
  return "Redone: " + done_.back().what;
}

void ChangeLog::clear() {
  done_.clear();
  undone_.clear();
}

bool find_move(Database& db, const chess::MoveRecord& move, chess::MoveRecord& row) {
  char key[70];
  move_key(move, key);
  return SEEKMOVE(db, key) != 0 && GETMOVE(db, row) == 0;
}

int restore_move(Database& db, chess::MoveRecord rec) {
  char key[70];
  move_key(rec, key);
  if (SEEKMOVE(db, key) != 0) return 0;  // stored already
  // Its own free row: the key with the free mark in place of the board's first character.
  key[0] = kFreeMark;
  if (SEEKMOVE(db, key) == 0) return ADDAMOVE(db, rec);
  chess::MoveRecord scratch{};
  if (GETMOVE(db, scratch) != 0) {
    ALTERROR(db, kErrAddRead);
    return -1;
  }
  if (PUTMOVE(db, rec) != 0) {
    ALTERROR(db, kErrAddWrite);
    return -1;
  }
  commit_changes(db, kCommitMoves);
  return 0;
}

int free_move(Database& db, const chess::MoveRecord& rec) {
  chess::MoveRecord one[1] = {rec};
  chess::GameState g;
  g.alternates = one;
  return DELALT(db, g, 0);
}

}  // namespace kly::movedb
