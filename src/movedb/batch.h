// When a change reaches the disk. Outside a batch every routine that completes a change commits
// it before it returns (commit_changes): the tables it changed committed and synced, the notes
// table before the moves table, so that a moves row never reaches the disk pointing at note rows
// that are not there yet; the rows of a note that a new one replaced are freed only after that,
// once no durable moves row points at them (free_replaced_note).
//
// A Batch, held in a scope, collects changes instead: while it lives the routines leave their
// changes in the engine's caches and the owner commits them together with commit(), as the
// game-file tools do once per batch of games. Notes still keep their order inside a batch (a
// note's rows are synced before its move is given the number) and replaced notes are freed after
// the batch's moves commit. A batch that ends without a commit leaves its changes in the engine's
// caches, where the next commit or the close writes them; the rows of notes it replaced then stay
// as rows no move points at (what a stopped program may leave; their numbers are never given out
// again). One batch at a time per database.
#pragma once

#include <string>
#include <vector>

#include "movedb/database.h"

namespace kly::movedb {

enum CommitTables { kCommitMoves = 1, kCommitNotes = 2, kCommitBoth = 3 };

class Batch {
 public:
  // REQUIRES: no other batch of db alive; db outlives the batch.
  explicit Batch(Database& db);
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // Makes the changes so far durable: the chosen open tables committed (indexes, records,
  // headers) and their table files synced, notes before moves (one wait each: the indexes are
  // written and started toward the disk but waited for only at the close, since opening after
  // anything but a clean close checks them against their tables and rebuilds a lagging one).
  // When the moves table was committed, the rows of the notes replaced so far are then freed and
  // the notes table synced again. The batch stays open. Engine errors go to the caller's frame.
  void commit(int tables = kCommitBoth);

  // Whether replaced notes wait for a commit of the moves table.
  bool has_notes_to_free() const { return !notes_to_free_.empty(); }
  // Forgets the replaced notes waiting: the tables were opened again (OPENMOVES), and the
  // numbers were those of the tables before.
  void forget_notes_to_free() { notes_to_free_.clear(); }

 private:
  friend void free_replaced_note(Database& db, const char* number);

  Database& db_;
  // Numbers of replaced notes whose rows are freed once the moves rows that pointed at them are
  // on disk pointing at the new notes.
  std::vector<std::string> notes_to_free_;
};

// The commit after a change a routine completed: the chosen tables as Batch::commit does, or
// nothing while a batch is open.
void commit_changes(Database& db, int tables = kCommitBoth);

// A note was replaced by one the move's row now points at (that row committed by
// commit_changes): outside a batch its rows are freed now and the notes table synced; within one
// they wait for the batch's commit.
void free_replaced_note(Database& db, const char* number);

// Frees the rows of one note number ("~" as the first character of their NOTENUM).
void free_note_rows(Database& db, const char* number);

}  // namespace kly::movedb
