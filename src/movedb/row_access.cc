/*
 * Reads, writes, seeks and appends rows of a Database's moves and notes tables. Each call fetches
 * its table through moves_table or notes_table, which raise when the handle is empty. GETMOVE and
 * PUTMOVE run inside an engine error frame and turn any caught error into -1; the other calls let
 * engine errors reach the caller.
 */
#include "movedb/row_access.h"

#include <cstring>

#include "engine/error.h"
#include "engine/error_codes.h"
#include "engine/field_value.h"
#include "engine/ndx_position.h"
#include "movedb/note_numbers.h"

namespace kly::movedb {

using engine::DbfTable;

DbfTable& moves_table(Database& db) {
  if (db.moves == nullptr) engine::raise(engine::kErrNoTable, "moves table not open");
  return *db.moves;
}

DbfTable& notes_table(Database& db) {
  if (db.notes == nullptr) engine::raise(engine::kErrNoTable, "notes table not open");
  return *db.notes;
}

int GETMOVE(Database& db, chess::MoveRecord& rec) {
  engine::ErrorFrame frame(db.engine, 0);
  int code = frame.run([&] {
    engine::dbf_get_row(&moves_table(db), &rec);
    chess::decode_record(rec);
  });
  return code == 0 ? 0 : -1;
}

int PUTMOVE(Database& db, chess::MoveRecord& rec) {
  engine::ErrorFrame frame(db.engine, 0);
  int code = frame.run([&] {
    chess::encode_record(rec);
    engine::dbf_put_row(&moves_table(db), &rec);
    // Reached only when the write did not raise, so the note number is reported only for a row
    // that was stored.
    note_number_stored(db, rec.NOTENUM);
  });
  return code == 0 ? 0 : -1;
}

int SEEKMOVE(Database& db, const char* key) {
  DbfTable& t = moves_table(db);
  engine::dbf_go(t, 1, 0);
  return engine::dbf_seek(t, key);
}

int SEEKNOTE(Database& db, const char* key) {
  DbfTable& t = notes_table(db);
  engine::dbf_go(t, 1, 0);
  return engine::dbf_seek(t, key);
}

void NEWMOVEROW(Database& db) { engine::dbf_append(moves_table(db)); }
void NEWNOTEROW(Database& db) { engine::dbf_append(notes_table(db)); }

void TOPMOVE(Database& db) { engine::dbf_go(moves_table(db), 1, 0); }

int NEXTMOVE(Database& db) {
  DbfTable& t = moves_table(db);
  engine::dbf_go(t, 1, 1);
  // Returns 0 once the step has gone past the last row, so a walking loop stops before reading a
  // row that is not there.
  return engine::dbf_status(t) == engine::kPastEnd ? 0 : 1;
}

namespace {

// Copies a field text into the key, padded with blanks to its width.
char* put_padded(char* out, const char* text, size_t width) {
  // A text longer than width is cut at width and a shorter one padded with blanks, e.g. TURN "W"
  // gives one character and an empty DST gives two blanks.
  size_t n = strnlen(text, width);
  std::memcpy(out, text, n);
  std::memset(out + n, ' ', width - n);
  return out + width;
}

}  // namespace

// 64 + 1 + 2 + 2 = 69 key characters, so the terminator lands in key[69], the last slot of the
// array.
void move_key(const chess::MoveRecord& rec, char key[70]) {
  char* p = put_padded(key, rec.FRS, 64);
  p = put_padded(p, rec.TURN, 1);
  p = put_padded(p, rec.SRC, 2);
  p = put_padded(p, rec.DST, 2);
  *p = '\0';
}

}  // namespace kly::movedb
