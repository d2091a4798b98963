#include "movedb/notes_store.h"

#include <cstdio>
#include <cstring>

#include "engine/field_value.h"
#include "engine/ndx_position.h"
#include "movedb/database_files.h"
#include "movedb/row_access.h"

namespace kly::movedb {

namespace {

int note_error(Database& db, int number) {
  char line[80];
  std::snprintf(line, sizeof line, "Error #%d, press any key to continue", number);
  db.messages.show_error(line);
  return -1;
}

// A number that begins with the free mark names no note: only a damaged moves row holds one, and
// it would match the free rows of the notes table.
bool free_number(const char* number) { return number[0] == kFreeMark; }

bool line_blank(const char* line) {
  for (int i = 0; i < kNoteWidth; ++i)
    if (line[i] != ' ') return false;
  return true;
}

}  // namespace

int LOADNOTE(Database& db, const chess::MoveRecord& rec) {
  std::memset(db.note_space, ' ', sizeof db.note_space);
  char number[6];
  std::snprintf(number, sizeof number, "%.5s", rec.NOTENUM);
  if (free_number(number) || SEEKNOTE(db, number) == 0) return 0;
  engine::DbfTable& t = notes_table(db);
  NoteRow& row = db.note_row;
  for (;;) {
    if (engine::dbf_status(t) == engine::kPastEnd) return 1;
    engine::dbf_get_row(&t, &row);
    if (std::strncmp(row.NOTENUM, number, 5) != 0) return 1;
    int line = row.LINENUM[0] - '0';
    if (line >= 0 && line < kNoteSpaceLines) std::memcpy(db.note_space[line], row.TEXT, kNoteWidth);
    engine::dbf_go(t, 1, 1);
  }
}

int NEWNOTENUM(Database& db, chess::MoveRecord& rec) {
  chess::MoveRecord& scratch = db.note_scratch;
  if (SEEKMOVE(db, header_key('W').c_str()) == 0) return note_error(db, kErrNoCounterRow);
  if (GETMOVE(db, scratch) != 0) return note_error(db, kErrReadCounter);
  // Past fffff no number fits the five digits; wrapping round to 00000 would store the note
  // under "no note".
  const unsigned long highest = chess::hex_value(scratch.NOTENUM);
  if (highest >= 0xFFFFFul) return note_error(db, kErrWriteCounter);
  const unsigned long next = highest + 1ul;
  std::snprintf(db.note_number, sizeof db.note_number, "%05lx", next);
  std::memcpy(rec.NOTENUM, db.note_number, sizeof rec.NOTENUM);
  std::memcpy(scratch.NOTENUM, db.note_number, sizeof scratch.NOTENUM);
  if (PUTMOVE(db, scratch) != 0) return note_error(db, kErrWriteCounter);
  char key[70];
  move_key(rec, key);
  if (SEEKMOVE(db, key) == 0) return note_error(db, kErrNoMoveRow);
  if (GETMOVE(db, scratch) != 0) return note_error(db, kErrReadMoveRow);
  std::memcpy(scratch.NOTENUM, db.note_number, sizeof scratch.NOTENUM);
  if (PUTMOVE(db, scratch) != 0) return note_error(db, kErrWriteMoveRow);
  return 0;
}

int SAVENOTE(Database& db, chess::MoveRecord& rec) {
  engine::DbfTable& t = notes_table(db);
  NoteRow& row = db.note_row;
  if (std::strncmp(rec.NOTENUM, "00000", 5) == 0 || free_number(rec.NOTENUM)) {
    if (NEWNOTENUM(db, rec) != 0) return note_error(db, kErrNoCounterRow);
  } else {
    std::snprintf(db.note_number, sizeof db.note_number, "%.5s", rec.NOTENUM);
  }
  // Free the note's old rows. A number just given out can have rows too: a notes table kept when
  // its moves table was made anew still holds the notes its counter starts over with.
  while (SEEKNOTE(db, db.note_number) != 0) {
    engine::dbf_get_row(&t, &row);
    row.NOTENUM[0] = kFreeMark;
    engine::dbf_put_row(&t, &row);
  }
  engine::dbf_go(t, 1, 0);
  for (int i = 0; i < kNoteLines; ++i) {
    if (line_blank(db.note_space[i])) continue;
    if (engine::dbf_seek(t, "~") == 0) NEWNOTEROW(db);
    engine::dbf_get_row(&t, &row);
    std::memcpy(row.NOTENUM, db.note_number, sizeof row.NOTENUM);
    row.LINENUM[0] = static_cast<char>('0' + i);
    row.LINENUM[1] = '\0';
    std::memcpy(row.TEXT, db.note_space[i], kNoteWidth);
    row.TEXT[kNoteWidth] = '\0';
    engine::dbf_put_row(&t, &row);
  }
  commit_changes(db);
  return 0;
}

}  // namespace kly::movedb
