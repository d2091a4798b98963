// The small routines through which the database routines read, write, seek and append rows of
// the open moves and notes tables. Only GETMOVE and PUTMOVE catch engine errors (they return -1);
// an engine error in the others goes on to the caller's error frame. A table that is not open
// raises 0x12C1.
#pragma once

#include "chess/move_record.h"
#include "engine/dbf_table.h"
#include "movedb/database.h"

namespace kly::movedb {

// The open tables (0x12C1 when the handle is empty).
engine::DbfTable& moves_table(Database& db);
engine::DbfTable& notes_table(Database& db);

// Reads the current moves row into the record's row image and decodes FLAG, SRC and DST.
int GETMOVE(Database& db, chess::MoveRecord& rec);
// Encodes FLAG, SRC and DST from the decoded values and writes the row image to the current row.
int PUTMOVE(Database& db, chess::MoveRecord& rec);
// First row in key order, then a seek for a row whose key begins with key: 1 found (current),
// 0 not found (past the end).
int SEEKMOVE(Database& db, const char* key);
int SEEKNOTE(Database& db, const char* key);
// Appends an all-blank row and makes it current.
void NEWMOVEROW(Database& db);
void NEWNOTEROW(Database& db);
// First moves row in key order; one row forward (0 when that passed the last row).
void TOPMOVE(Database& db);
int NEXTMOVE(Database& db);

// The 69-character key of a record: FRS + TURN + SRC + DST.
void move_key(const chess::MoveRecord& rec, char key[70]);

// Makes the changes so far durable: the chosen open tables committed (indexes, records, headers)
// and their table files synced to disk (one wait each: the indexes are written and started toward
// the disk but waited for only at the close, since opening after anything but a clean close checks
// them against their tables and rebuilds a lagging one), the notes table before the moves table,
// so that a moves row
// never reaches the disk pointing at note rows that are not there yet. Then the rows of replaced
// notes (db.notes_to_free) are freed and the notes table synced again: an old note's text goes
// only once no durable moves row points at it. Does nothing while db.defer_commits is set.
enum CommitTables { kCommitMoves = 1, kCommitNotes = 2, kCommitBoth = 3 };
void commit_changes(Database& db, int tables = kCommitBoth);
// Commits whatever is pending in both tables whether or not commits are deferred.
void commit_batch(Database& db, int tables = kCommitBoth);
// Frees the rows of one note number ("~" as the first character of their NOTENUM).
void free_note_rows(Database& db, const char* number);

}  // namespace kly::movedb
