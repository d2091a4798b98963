// The note of a move in the lower pane: NOTESHOW draws a note buffer (13 lines of 30 characters at
// rows 8-20, columns 50-79) and EDITNOTE edits a move's note in place, in overwrite mode with a
// block cursor, line insertion and deletion and no undo. Leaving the editor with Esc always stores
// the whole note through the notes storage, changed or not; a closed keyboard answers Esc, so a
// note being edited when the program is ended is stored too.
#pragma once

#include <array>
#include <cstdint>

#include "chess/move_record.h"
#include "movedb/note.h"
#include "ui/ui_context.h"

namespace kly::movedb {
class Database;
}

namespace kly::ui {

// A note buffer: 14 lines of 30 characters without terminators. Lines 0-12 are the note (a
// movedb::Note); line 13 takes the line pushed out when a line is inserted and is never shown or
// stored.
inline constexpr int kNoteLines = movedb::kNoteLines;
inline constexpr int kNoteBufferLines = kNoteLines + 1;
inline constexpr int kNoteWidth = movedb::kNoteWidth;
inline constexpr int kNoteBufferSize = kNoteBufferLines * kNoteWidth;
// The grid on the screen: line i at row kNoteTopRow + i, character j at column kNoteLeftColumn + j.
inline constexpr int kNoteTopRow = 8;
inline constexpr int kNoteBottomRow = kNoteTopRow + kNoteLines - 1;  // 20
inline constexpr int kNoteLeftColumn = 50;
inline constexpr int kNoteRightColumn = kNoteLeftColumn + kNoteWidth - 1;  // 79

using NoteBuffer = std::array<char, kNoteBufferSize>;

// The editor's three help lines, at column 0 of rows 22, 23 and 24.
extern const char* const kNoteHelpLines[3];

// Clears the lower pane and writes lines 0-12 of the buffer in the NOTES colour, each with
// "%30.30s" (a line is cut at its first zero character).
// REQUIRES: buffer holds kNoteLines lines of kNoteWidth characters.
void NOTESHOW(UiContext& ctx, const char* buffer);

// The edit buffer and the editing cursor. The cursor is kept as a screen place; the line offset
// (30 * (row - 8)) and the character index (column - 50) are derived from it, so they always agree.
struct NoteEdit {
  NoteBuffer buffer;
  int row = kNoteTopRow;
  int col = kNoteLeftColumn;

  int line() const { return row - kNoteTopRow; }
  int index() const { return col - kNoteLeftColumn; }
  char* line_text(int line_no) { return buffer.data() + line_no * kNoteWidth; }
};

// Acts on one key (everything but Esc) on the buffer and the screen, then brings the cursor back
// into the grid. Returns false for Esc, which ends the editor and changes nothing.
bool note_edit_key(UiContext& ctx, NoteEdit& ed, uint16_t key);

// Brings a cursor that a key moved off the grid back: past column 79 to the start of the next row
// (on row 20 it stays at column 79), before column 50 to the end of the row above (on row 8 to
// column 50), then the row into 8-20.
void adjust_note_cursor(NoteEdit& ed);

// Loads the record's note (when its NOTENUM is not "00000"), shows it with the help lines, edits
// it until Esc, and stores it with SAVENOTE, which gives the move a note number when it has none.
// Every other copy of the same stored move in the move list and the alternates list then carries
// the same note number. The caller clears the message rows afterwards.
void EDITNOTE(UiContext& ctx, movedb::Database& db, chess::MoveRecord& rec);

// Clears the lower pane and, when the record has a note number, loads the note and shows it: what
// the move list and the alternates screen show below a move that becomes current or selected.
void show_move_note(UiContext& ctx, movedb::Database& db, chess::MoveRecord& rec);

// True when the record carries a note number (NOTENUM is not "00000").
bool has_note_number(const chess::MoveRecord& rec);

}  // namespace kly::ui
