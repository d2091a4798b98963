// The small routines through which the database routines read, write, seek and append rows of
// the open moves and notes tables. Only GETMOVE and PUTMOVE catch engine errors (they return -1);
// an engine error in the others goes on to the caller's error frame. A table that is not open
// raises 0x12C1. When a change is committed is batch.h's business.
#pragma once

#include "chess/move_record.h"
#include "engine/dbf_table.h"
#include "movedb/database.h"
#include "movedb/schema.h"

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

}  // namespace kly::movedb
