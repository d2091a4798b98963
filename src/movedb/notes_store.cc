#include "movedb/notes_store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/dbf_sync.h"
#include "engine/field_value.h"
#include "engine/ndx_position.h"
#include "movedb/database_files.h"
#include "movedb/note_numbers.h"
#include "movedb/row_access.h"

namespace kly::movedb {

namespace {

// Writes a note number (at most fffff) as five lowercase hexadecimal digits and a terminator.
void put_note_number(char out[6], uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%05lx", static_cast<unsigned long>(value & kHighestNoteNumber));
  std::memcpy(out, text, 6);
}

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

// Reads the note of a number into a 14-line buffer (blank lines where no row is): 1 when a row
// of that number was found, else 0.
int read_note(Database& db, const char* number, char (*space)[kNoteWidth]) {
  std::memset(space, ' ', sizeof db.note_space);
  if (free_number(number) || SEEKNOTE(db, number) == 0) return 0;
  engine::DbfTable& t = notes_table(db);
  NoteRow& row = db.note_row;
  for (;;) {
    if (engine::dbf_status(t) == engine::kPastEnd) return 1;
    engine::dbf_get_row(&t, &row);
    if (std::strncmp(row.NOTENUM, number, 5) != 0) return 1;
    int line = row.LINENUM[0] - '0';
    if (line >= 0 && line < kNoteSpaceLines) std::memcpy(space[line], row.TEXT, kNoteWidth);
    engine::dbf_go(t, 1, 1);
  }
}

// Reads the counter row and chooses the next number into the note-number text without writing
// anything: one past every number in use (note_numbers.h). Shows 9101, 9102 or, with no number
// left, 9103.
int pick_note_number(Database& db) {
  chess::MoveRecord& scratch = db.note_scratch;
  if (SEEKMOVE(db, header_key('W').c_str()) == 0) return note_error(db, kErrNoCounterRow);
  if (GETMOVE(db, scratch) != 0) return note_error(db, kErrReadCounter);
  const uint32_t highest = std::max(chess::hex_value(scratch.NOTENUM), highest_note_in_use(db));
  // Past fffff no number fits the five digits; wrapping round to 00000 would store the note
  // under "no note".
  if (highest >= kHighestNoteNumber) return note_error(db, kErrWriteCounter);
  std::snprintf(db.note_number, sizeof db.note_number, "%05lx",
                static_cast<unsigned long>(highest + 1));
  return 0;
}

// Finds the move's own row (9104) and reads it (9105) into the scratch record.
int find_move_row(Database& db, const chess::MoveRecord& rec) {
  char key[70];
  move_key(rec, key);
  if (SEEKMOVE(db, key) == 0) return note_error(db, kErrNoMoveRow);
  if (GETMOVE(db, db.note_scratch) != 0) return note_error(db, kErrReadMoveRow);
  return 0;
}

// Writes the note-number text into the counter row (when it is past the counter) and into the
// move's own row and record: the number is given to the move.
int give_note_number(Database& db, chess::MoveRecord& rec) {
  chess::MoveRecord& scratch = db.note_scratch;
  if (SEEKMOVE(db, header_key('W').c_str()) == 0) return note_error(db, kErrNoCounterRow);
  if (GETMOVE(db, scratch) != 0) return note_error(db, kErrReadCounter);
  if (chess::hex_value(scratch.NOTENUM) < chess::hex_value(db.note_number)) {
    std::memcpy(scratch.NOTENUM, db.note_number, sizeof scratch.NOTENUM);
    if (PUTMOVE(db, scratch) != 0) return note_error(db, kErrWriteCounter);
  }
  if (find_move_row(db, rec) != 0) return -1;
  std::memcpy(scratch.NOTENUM, db.note_number, sizeof scratch.NOTENUM);
  if (PUTMOVE(db, scratch) != 0) return note_error(db, kErrWriteMoveRow);
  std::memcpy(rec.NOTENUM, db.note_number, sizeof rec.NOTENUM);
  return 0;
}

// Writes the non-blank lines of the note space as rows of the note-number text, reusing free
// rows first.
void write_note_rows(Database& db) {
  engine::DbfTable& t = notes_table(db);
  NoteRow& row = db.note_row;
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
}

}  // namespace

int LOADNOTE(Database& db, const chess::MoveRecord& rec) {
  char number[6];
  std::snprintf(number, sizeof number, "%.5s", rec.NOTENUM);
  return read_note(db, number, db.note_space);
}

int NEWNOTENUM(Database& db, chess::MoveRecord& rec) {
  if (pick_note_number(db) != 0) return -1;
  return give_note_number(db, rec);
}

// A note is never written over. Its text goes under a new number; once those rows are on disk
// the move's row is given the number, and only once that row is on disk are the rows of the
// note it replaces freed. A program stopped at any point leaves the move with its old note or
// its new one, whole; at worst rows that no move points at stay behind.
int SAVENOTE(Database& db, chess::MoveRecord& rec) {
  const bool replacing = std::strncmp(rec.NOTENUM, "00000", 5) != 0 && !free_number(rec.NOTENUM);
  char old_number[6];
  std::snprintf(old_number, sizeof old_number, "%.5s", rec.NOTENUM);
  if (replacing) {
    // Leaving the editor without a change writes nothing.
    char stored[kNoteSpaceLines][kNoteWidth];
    read_note(db, old_number, stored);
    if (std::memcmp(stored, db.note_space, sizeof stored) == 0) {
      std::memcpy(db.note_number, old_number, sizeof db.note_number);
      return 0;
    }
  }
  if (pick_note_number(db) != 0 || find_move_row(db, rec) != 0)
    return note_error(db, kErrNoCounterRow);
  // Only the note this move's row holds is freed afterwards: a record whose number is not its
  // row's (a copy from before another change) frees nothing.
  const bool free_old =
      replacing && std::strncmp(db.note_scratch.NOTENUM, old_number, 5) == 0;
  write_note_rows(db);
  engine::dbf_sync_table(notes_table(db));
  if (give_note_number(db, rec) != 0) return note_error(db, kErrNoCounterRow);
  if (free_old) db.notes_to_free.emplace_back(old_number);
  commit_changes(db);
  return 0;
}

int save_new_notes(Database& db, const std::vector<NewNote>& notes) {
  if (notes.empty()) return 0;
  if (pick_note_number(db) != 0) return -1;
  const uint32_t first = chess::hex_value(db.note_number);
  if (notes.size() - 1 > kHighestNoteNumber - first) return note_error(db, kErrWriteCounter);
  const uint32_t last = first + static_cast<uint32_t>(notes.size() - 1);
  for (size_t i = 0; i < notes.size(); ++i) {
    put_note_number(db.note_number, first + static_cast<uint32_t>(i));
    std::memcpy(db.note_space, notes[i].lines, sizeof db.note_space);
    write_note_rows(db);
  }
  engine::dbf_sync_table(notes_table(db));
  chess::MoveRecord& scratch = db.note_scratch;
  if (SEEKMOVE(db, header_key('W').c_str()) == 0) return note_error(db, kErrNoCounterRow);
  if (GETMOVE(db, scratch) != 0) return note_error(db, kErrReadCounter);
  if (chess::hex_value(scratch.NOTENUM) < last) {
    put_note_number(scratch.NOTENUM, last);
    if (PUTMOVE(db, scratch) != 0) return note_error(db, kErrWriteCounter);
  }
  for (size_t i = 0; i < notes.size(); ++i) {
    if (SEEKMOVE(db, notes[i].key.c_str()) == 0) continue;
    if (GETMOVE(db, scratch) != 0) return note_error(db, kErrReadMoveRow);
    if (std::strncmp(scratch.NOTENUM, "00000", 5) != 0) continue;
    put_note_number(scratch.NOTENUM, first + static_cast<uint32_t>(i));
    if (PUTMOVE(db, scratch) != 0) return note_error(db, kErrWriteMoveRow);
  }
  return 0;
}

}  // namespace kly::movedb
