/*
 * A Batch registers itself in db.batch_ while it lives; commit_changes and free_replaced_note
 * check that pointer to choose between committing now and deferring to the batch. Batch::commit
 * syncs notes before moves, then frees the queued replaced notes and syncs notes again.
 */
#include "movedb/batch.h"

#include <cassert>

#include "engine/dbf_sync.h"
#include "engine/field_value.h"
#include "movedb/row_access.h"
#include "movedb/schema.h"

namespace kly::movedb {

namespace {

void commit_tables(Database& db, int tables) {
  // Notes go first, so a moves row never reaches the disk before the note rows it points at.
  if ((tables & kCommitNotes) != 0 && db.notes != nullptr) engine::dbf_sync_table(*db.notes);
  if ((tables & kCommitMoves) != 0 && db.moves != nullptr) engine::dbf_sync_table(*db.moves);
}

}  // namespace

Batch::Batch(Database& db) : db_(db) {
  // Only checked in builds with assertions.
  assert(db.batch_ == nullptr);
  db_.batch_ = this;
}

Batch::~Batch() {
  db_.batch_ = nullptr;
}

void Batch::commit(int tables) {
  commit_tables(db_, tables);
  // Queued notes are freed only after a commit that included the moves table; a notes-only commit
  // leaves them waiting.
  if ((tables & kCommitMoves) == 0 || db_.notes == nullptr || notes_to_free_.empty()) return;
  for (const std::string& number : notes_to_free_) free_note_rows(db_, number.c_str());
  notes_to_free_.clear();
  engine::dbf_sync_table(*db_.notes);
}

void commit_changes(Database& db, int tables) {
  if (db.batch() != nullptr) return;
  commit_tables(db, tables);
}

void free_replaced_note(Database& db, const char* number) {
  if (db.batch() != nullptr) {
    db.batch()->notes_to_free_.emplace_back(number);
    return;
  }
  if (db.notes == nullptr) return;
  free_note_rows(db, number);
  engine::dbf_sync_table(*db.notes);
}

void free_note_rows(Database& db, const char* number) {
  engine::DbfTable& t = notes_table(db);
  NoteRow row{};
  // Each pass marks the row found as free, so the next seek has to find another row with that
  // number.
  while (SEEKNOTE(db, number) != 0) {
    engine::dbf_get_row(&t, &row);
    row.NOTENUM[0] = kFreeMark;
    engine::dbf_put_row(&t, &row);
  }
}

}  // namespace kly::movedb
