#include "ui/note_editor.h"

#include <cstring>

#include "movedb/database.h"
#include "movedb/notes_store.h"
#include "platform/pc/bios_keyboard.h"
#include "ui/screen.h"
#include "ui/undo_keys.h"

namespace kly::ui {

const char* const kNoteHelpLines[3] = {
    "<Alt-I> insert line  <Ins> insert a blank  <ESC> return to move list",
    "<Alt-D> delete line  <Del> delete a char   <Alt-K> delete to end of line",
    "- - -   Use the cursor keys to move around inside the note space   - - -",
};

namespace {

namespace key = platform::key;

// Writes one line of a buffer at its grid row with "%30.30s"; a zero character ends the text.
void write_line(UiContext& ctx, const char* line, int row) {
  char text[kNoteWidth + 1];
  std::memcpy(text, line, kNoteWidth);
  text[kNoteWidth] = '\0';
  SETCURSOR(ctx, row, kNoteLeftColumn);
  PRINTCLR(ctx, ctx.settings.notes, "%30.30s", text);
}

void rewrite_line(UiContext& ctx, NoteEdit& ed) { write_line(ctx, ed.line_text(ed.line()), ed.row); }

void rewrite_rows_from_cursor(UiContext& ctx, NoteEdit& ed) {
  for (int row = ed.row; row <= kNoteBottomRow; ++row)
    write_line(ctx, ed.line_text(row - kNoteTopRow), row);
}

void delete_char(UiContext& ctx, NoteEdit& ed) {
  char* line = ed.line_text(ed.line());
  const int j = ed.index();
  std::memmove(line + j, line + j + 1, static_cast<size_t>(kNoteWidth - 1 - j));
  line[kNoteWidth - 1] = ' ';
  rewrite_line(ctx, ed);
}

void insert_blank(UiContext& ctx, NoteEdit& ed) {
  char* line = ed.line_text(ed.line());
  const int j = ed.index();
  std::memmove(line + j + 1, line + j, static_cast<size_t>(kNoteWidth - 1 - j));
  line[j] = ' ';
  rewrite_line(ctx, ed);
  ++ed.col;
}

// A blank line at the cursor's line; the lines from there on move one down and the old line 12
// goes to the hidden line 13 (whose content is lost). On the last row only that line is blanked.
void insert_line(UiContext& ctx, NoteEdit& ed) {
  const int l = ed.line();
  if (ed.row != kNoteBottomRow) {
    std::memmove(ed.line_text(l + 1), ed.line_text(l),
                 static_cast<size_t>((kNoteLines - l) * kNoteWidth));
  }
  std::memset(ed.line_text(l), ' ', kNoteWidth);
  rewrite_rows_from_cursor(ctx, ed);
  NOTESHOW(ctx, ed.buffer.data());
}

// Removes the cursor's line; the later lines move one up and line 12 becomes blank.
void delete_line(UiContext& ctx, NoteEdit& ed) {
  const int l = ed.line();
  if (ed.row != kNoteBottomRow) {
    std::memmove(ed.line_text(l), ed.line_text(l + 1),
                 static_cast<size_t>((kNoteBufferLines - 1 - l) * kNoteWidth));
  }
  std::memset(ed.line_text(kNoteLines - 1), ' ', kNoteWidth);
  rewrite_rows_from_cursor(ctx, ed);
  NOTESHOW(ctx, ed.buffer.data());
}

// A key that stands for a character: its character code goes into the note. Keys without a
// character (code 0: function and cursor keys) and control characters are not stored; they would
// put a byte into the note that the screen cannot show and that cuts the line when it is stored.
bool is_note_character(uint8_t ch) { return ch >= 32 && ch != 127; }

void put_character(UiContext& ctx, NoteEdit& ed, uint8_t ch) {
  ed.line_text(ed.line())[ed.index()] = static_cast<char>(ch);
  SETCURSOR(ctx, ed.row, ed.col);
  PRINTCLR(ctx, ctx.settings.notes, "%c", ch);
  ++ed.col;
}

bool same_stored_move(const chess::MoveRecord& a, const chess::MoveRecord& b) {
  return std::strcmp(a.FRS, b.FRS) == 0 && std::strcmp(a.TURN, b.TURN) == 0 &&
         std::strcmp(a.SRC, b.SRC) == 0 && std::strcmp(a.DST, b.DST) == 0;
}

// One stored move can stand at more than one entry of the line (a position that comes back) and
// in the alternates list. Every copy takes the note number the move's row carries now, so that the
// note is shown at each of them and editing it at another copy does not give the move a second
// number, leaving the first note with no move to reach it.
void share_note_number(UiContext& ctx, const chess::MoveRecord& rec) {
  if (!has_note_number(rec)) return;
  const auto share = [&rec](chess::MoveRecord* list, int size) {
    if (list == nullptr) return;
    for (int i = 0; i < size; ++i) {
      chess::MoveRecord& other = list[i];
      if (&other != &rec && other.stored && same_stored_move(other, rec))
        std::memcpy(other.NOTENUM, rec.NOTENUM, sizeof other.NOTENUM);
    }
  };
  share(ctx.game.moves, chess::kMoveListSize);
  share(ctx.game.alternates, chess::kAlternatesSize);
}

}  // namespace

void NOTESHOW(UiContext& ctx, const char* buffer) {
  CLRLOWER(ctx);
  for (int i = 0; i < kNoteLines; ++i) write_line(ctx, buffer + i * kNoteWidth, kNoteTopRow + i);
}

void adjust_note_cursor(NoteEdit& ed) {
  if (ed.col > kNoteRightColumn) {
    if (ed.row == kNoteBottomRow) {
      ed.col = kNoteRightColumn;
    } else {
      ed.col = kNoteLeftColumn;
      ++ed.row;
    }
  }
  if (ed.col < kNoteLeftColumn) {
    if (ed.row == kNoteTopRow) {
      ed.col = kNoteLeftColumn;
    } else {
      ed.col = kNoteRightColumn;
      --ed.row;
    }
  }
  if (ed.row > kNoteBottomRow) ed.row = kNoteBottomRow;
  if (ed.row < kNoteTopRow) ed.row = kNoteTopRow;
}

bool note_edit_key(UiContext& ctx, NoteEdit& ed, uint16_t k) {
  switch (k) {
    case key::kEsc: return false;
    case key::kUp: --ed.row; break;
    case key::kDown: ++ed.row; break;
    case key::kLeft: --ed.col; break;
    case key::kRight: ++ed.col; break;
    case key::kHome: ed.col = kNoteLeftColumn; break;
    case key::kEnd: ed.col = kNoteRightColumn; break;
    case key::kPgUp: ed.row = kNoteTopRow; break;
    case key::kPgDn: ed.row = kNoteBottomRow; break;
    case key::kEnter:
      ed.col = kNoteLeftColumn;
      ++ed.row;
      break;
    case key::kBackspace:
      if (ed.col != kNoteLeftColumn) {
        --ed.col;
      } else {
        delete_char(ctx, ed);
      }
      break;
    case key::kDel: delete_char(ctx, ed); break;
    case key::kIns: insert_blank(ctx, ed); break;
    case key::kAltK:
      std::memset(ed.line_text(ed.line()) + ed.index(), ' ',
                  static_cast<size_t>(kNoteWidth - ed.index()));
      rewrite_line(ctx, ed);
      break;
    case key::kAltI: insert_line(ctx, ed); break;
    case key::kAltD: delete_line(ctx, ed); break;
    default: {
      const auto ch = static_cast<uint8_t>(k & 0xFF);
      if (is_note_character(ch)) put_character(ctx, ed, ch);
      break;
    }
  }
  adjust_note_cursor(ed);
  return true;
}

bool has_note_number(const chess::MoveRecord& rec) { return std::strcmp(rec.NOTENUM, "00000") != 0; }

void show_move_note(UiContext& ctx, movedb::Database& db, chess::MoveRecord& rec) {
  CLRLOWER(ctx);
  if (!has_note_number(rec)) return;
  movedb::Note note;
  movedb::LOADNOTE(db, rec, note);
  NOTESHOW(ctx, &note.lines[0][0]);
}

void EDITNOTE(UiContext& ctx, movedb::Database& db, chess::MoveRecord& rec) {
  movedb::Note note;
  static_assert(sizeof note.lines == kNoteLines * kNoteWidth);
  NoteEdit ed;
  ed.buffer.fill(' ');
  if (has_note_number(rec)) {
    movedb::LOADNOTE(db, rec, note);
    std::memcpy(ed.buffer.data(), note.lines, sizeof note.lines);
  }
  NOTESHOW(ctx, ed.buffer.data());
  CLRMSGS(ctx);
  for (int i = 0; i < 3; ++i) {
    SETCURSOR(ctx, kMessageFirstRow + i, 0);
    PRINTCLR(ctx, ctx.settings.notes, "%s", kNoteHelpLines[i]);
  }
  do {
    SETCURSOR(ctx, ed.row, ed.col);
  } while (note_edit_key(ctx, ed, GETKEYCUR(ctx)));
  const movedb::Note before = note;  // as loaded, or blank
  std::memcpy(note.lines, ed.buffer.data(), sizeof note.lines);
  if (movedb::SAVENOTE(db, rec, note) == 0 && !(note == before))
    record_change(ctx, {"note of " + move_name(ctx, rec) + " changed", {}, {}, {{rec, before, note}}, {}});
  share_note_number(ctx, rec);
}

}  // namespace kly::ui
