#include "movedb/notes_store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/dbf_sync.h"
#include "engine/field_value.h"
#include "engine/ndx_position.h"
#include "movedb/batch.h"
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

// Reads the note of a number (blank lines where no row is): 1 when a row of that number was
// found, else 0.
int read_note(Database& db, const char* number, Note& note) {
  note.clear();
  if (free_number(number) || SEEKNOTE(db, number) == 0) return 0;
  engine::DbfTable& t = notes_table(db);
  NoteRow row{};
  for (;;) {
    if (engine::dbf_status(t) == engine::kPastEnd) return 1;
    engine::dbf_get_row(&t, &row);
    if (std::strncmp(row.NOTENUM, number, 5) != 0) return 1;
    int line = row.LINENUM[0] - '0';
    if (line >= 0 && line < kNoteLines) std::memcpy(note.lines[line], row.TEXT, kNoteWidth);
    engine::dbf_go(t, 1, 1);
  }
}

// Reads the counter row and chooses the next number into number without writing anything: one
// past every number in use (note_numbers.h). Shows 9101, 9102 or, with no number left, 9103.
int pick_note_number(Database& db, char number[6]) {
  chess::MoveRecord counter{};
  if (SEEKMOVE(db, header_key('W').c_str()) == 0) return note_error(db, kErrNoCounterRow);
  if (GETMOVE(db, counter) != 0) return note_error(db, kErrReadCounter);
  const uint32_t highest = std::max(chess::hex_value(counter.NOTENUM), highest_note_in_use(db));
  // Past fffff no number fits the five digits; wrapping round to 00000 would store the note
  // under "no note".
  if (highest >= kHighestNoteNumber) return note_error(db, kErrWriteCounter);
  put_note_number(number, highest + 1);
  return 0;
}

// Finds the move's own row (9104) and reads it (9105) into row.
int find_move_row(Database& db, const chess::MoveRecord& rec, chess::MoveRecord& row) {
  char key[70];
  move_key(rec, key);
  if (SEEKMOVE(db, key) == 0) return note_error(db, kErrNoMoveRow);
  if (GETMOVE(db, row) != 0) return note_error(db, kErrReadMoveRow);
  return 0;
}

// Writes number into the counter row (when it is past the counter) and into the move's own row
// and record: the number is given to the move.
int give_note_number(Database& db, const char number[6], chess::MoveRecord& rec) {
  chess::MoveRecord row{};
  if (SEEKMOVE(db, header_key('W').c_str()) == 0) return note_error(db, kErrNoCounterRow);
  if (GETMOVE(db, row) != 0) return note_error(db, kErrReadCounter);
  if (chess::hex_value(row.NOTENUM) < chess::hex_value(number)) {
    std::memcpy(row.NOTENUM, number, sizeof row.NOTENUM);
    if (PUTMOVE(db, row) != 0) return note_error(db, kErrWriteCounter);
  }
  if (find_move_row(db, rec, row) != 0) return -1;
  std::memcpy(row.NOTENUM, number, sizeof row.NOTENUM);
  if (PUTMOVE(db, row) != 0) return note_error(db, kErrWriteMoveRow);
  std::memcpy(rec.NOTENUM, number, sizeof rec.NOTENUM);
  return 0;
}

// Writes the non-blank lines of the note as rows of number, reusing free rows first.
void write_note_rows(Database& db, const char number[6], const Note& note) {
  engine::DbfTable& t = notes_table(db);
  NoteRow row{};
  engine::dbf_go(t, 1, 0);
  for (int i = 0; i < kNoteLines; ++i) {
    if (line_blank(note.lines[i])) continue;
    if (engine::dbf_seek(t, "~") == 0) NEWNOTEROW(db);
    engine::dbf_get_row(&t, &row);
    std::memcpy(row.NOTENUM, number, sizeof row.NOTENUM);
    row.LINENUM[0] = static_cast<char>('0' + i);
    row.LINENUM[1] = '\0';
    std::memcpy(row.TEXT, note.lines[i], kNoteWidth);
    row.TEXT[kNoteWidth] = '\0';
    engine::dbf_put_row(&t, &row);
  }
}

}  // namespace

int LOADNOTE(Database& db, const chess::MoveRecord& rec, Note& note) {
  char number[6];
  std::snprintf(number, sizeof number, "%.5s", rec.NOTENUM);
  return read_note(db, number, note);
}

int NEWNOTENUM(Database& db, chess::MoveRecord& rec) {
  char number[6];
  if (pick_note_number(db, number) != 0) return -1;
  return give_note_number(db, number, rec);
}

// A note is never written over. Its text goes under a new number; once those rows are on disk
// the move's row is given the number, and only once that row is on disk are the rows of the
// note it replaces freed. A program stopped at any point leaves the move with its old note or
// its new one, whole; at worst rows that no move points at stay behind.
int SAVENOTE(Database& db, chess::MoveRecord& rec, const Note& note) {
  const bool replacing = std::strncmp(rec.NOTENUM, "00000", 5) != 0 && !free_number(rec.NOTENUM);
  char old_number[6];
  std::snprintf(old_number, sizeof old_number, "%.5s", rec.NOTENUM);
  if (replacing) {
    // Leaving the editor without a change writes nothing.
    Note stored;
    read_note(db, old_number, stored);
    if (stored == note) return 0;
  }
  char number[6];
  chess::MoveRecord row{};
  if (pick_note_number(db, number) != 0 || find_move_row(db, rec, row) != 0)
    return note_error(db, kErrNoCounterRow);
  // Only the note this move's row holds is freed afterwards: a record whose number is not its
  // row's (a copy from before another change) frees nothing.
  const bool free_old = replacing && std::strncmp(row.NOTENUM, old_number, 5) == 0;
  write_note_rows(db, number, note);
  engine::dbf_sync_table(notes_table(db));
  if (give_note_number(db, number, rec) != 0) return note_error(db, kErrNoCounterRow);
  commit_changes(db);
  if (free_old) free_replaced_note(db, old_number);
  return 0;
}

int save_new_notes(Database& db, const std::vector<NewNote>& notes) {
  if (notes.empty()) return 0;
  char number[6];
  if (pick_note_number(db, number) != 0) return -1;
  const uint32_t first = chess::hex_value(number);
  if (notes.size() - 1 > kHighestNoteNumber - first) return note_error(db, kErrWriteCounter);
  const uint32_t last = first + static_cast<uint32_t>(notes.size() - 1);
  for (size_t i = 0; i < notes.size(); ++i) {
    put_note_number(number, first + static_cast<uint32_t>(i));
    write_note_rows(db, number, notes[i].note);
  }
  engine::dbf_sync_table(notes_table(db));
  chess::MoveRecord row{};
  if (SEEKMOVE(db, header_key('W').c_str()) == 0) return note_error(db, kErrNoCounterRow);
  if (GETMOVE(db, row) != 0) return note_error(db, kErrReadCounter);
  if (chess::hex_value(row.NOTENUM) < last) {
    put_note_number(row.NOTENUM, last);
    if (PUTMOVE(db, row) != 0) return note_error(db, kErrWriteCounter);
  }
  for (size_t i = 0; i < notes.size(); ++i) {
    if (SEEKMOVE(db, notes[i].key.c_str()) == 0) continue;
    if (GETMOVE(db, row) != 0) return note_error(db, kErrReadMoveRow);
    if (std::strncmp(row.NOTENUM, "00000", 5) != 0) continue;
    put_note_number(row.NOTENUM, first + static_cast<uint32_t>(i));
    if (PUTMOVE(db, row) != 0) return note_error(db, kErrWriteMoveRow);
  }
  return 0;
}

}  // namespace kly::movedb
