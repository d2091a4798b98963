// The note editor's grid: every key of the editor on a filled buffer, the cursor brought back into
// the grid after each key, and the screen rows always showing the buffer's lines.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/pc/bios_keyboard.h"
#include "platform/pc/pc.h"
#include "ui/note_editor.h"
#include "ui/screen.h"

namespace kly::ui {
namespace {

namespace key = platform::key;
using Lines = std::vector<std::string>;  // the 14 lines of a buffer

// Line i starts with a letter of its own, so a moved line shows where it went.
Lines filled_lines() {
  Lines lines;
  for (int i = 0; i < kNoteBufferLines; ++i) {
    std::string line(1, static_cast<char>('A' + i));
    line += "bcdefghijklmnopqrstuvwxyz0123";
    lines.push_back(line.substr(0, kNoteWidth));
  }
  return lines;
}

void put_lines(NoteEdit& ed, const Lines& lines) {
  // copy writes the line's characters into the buffer with no terminating zero, so each line of
  // `lines` must hold the full kNoteWidth characters or the end of the buffer line keeps its old
  // bytes.
  for (int i = 0; i < kNoteBufferLines; ++i) lines[i].copy(ed.line_text(i), kNoteWidth);
}

Lines lines_of(NoteEdit& ed) {
  Lines lines;
  // The (pointer, length) constructor reads exactly kNoteWidth bytes, zeros included, so the whole
  // stored line is compared and not just the part before a zero.
  for (int i = 0; i < kNoteBufferLines; ++i) lines.emplace_back(ed.line_text(i), kNoteWidth);
  return lines;
}

std::string screen_row(const platform::Pc& pc, int row) {
  std::string text;
  // Both column bounds are inclusive, so the string holds one character per cell of the note
  // area's row.
  for (int c = kNoteLeftColumn; c <= kNoteRightColumn; ++c) text += static_cast<char>(pc.video.cell(row, c).ch);
  return text;
}

uint16_t ch(char c) { return platform::key_word_for_char(c); }

std::vector<uint16_t> typed(const std::string& text) {
  std::vector<uint16_t> keys;
  for (char c : text) keys.push_back(ch(c));
  return keys;
}

class NoteGridTest : public ::testing::Test {
 protected:
  // The screen is set up before each test draws the note on it.
  void SetUp() override { GRAPHMODE(pc); }

  // Shows the buffer, puts the cursor at (row, col) and applies the keys.
  void run(const Lines& start, int row, int col, const std::vector<uint16_t>& keys) {
    // The buffer is drawn before the cursor is placed, so the screen starts out matching the
    // filled lines.
    put_lines(ed, start);
    NOTESHOW(ctx, ed.buffer.data());
    ed.row = row;
    ed.col = col;
    // Every key must return true; a false one (as Esc gives) stops the rest of the keys, because
    // the fatal assertion leaves run.
    for (uint16_t k : keys) ASSERT_TRUE(note_edit_key(ctx, ed, k));
  }

  void expect_screen_shows_buffer() {
    // Only the kNoteLines shown lines are compared; the buffer's last line has no screen row.
    for (int i = 0; i < kNoteLines; ++i) {
      SCOPED_TRACE("line " + std::to_string(i));
      EXPECT_EQ(screen_row(pc, kNoteTopRow + i), std::string(ed.line_text(i), kNoteWidth));
    }
  }

  platform::Pc pc;
  UiContext ctx{pc};
  NoteEdit ed;
};

TEST_F(NoteGridTest, KeysChangeTheBufferAndMoveTheCursor) {
  struct Case {
    const char* name;
    int row, col;
    std::vector<uint16_t> keys;
    int want_row, want_col;
    std::function<void(Lines&)> change;  // what the keys do to the filled lines
  };
  const std::string blanks(kNoteWidth, ' ');
  const Case cases[] = {
      {"31 characters run on to the next row", 8, 50, typed(std::string(31, 'x')), 9, 51,
       [](Lines& l) { l[0] = std::string(30, 'x'); l[1][0] = 'x'; }},
      {"Left at the start of row 9 goes to the end of row 8", 9, 50, {key::kLeft}, 8, 79, nullptr},
      {"Left at the start of row 8 stays", 8, 50, {key::kLeft}, 8, 50, nullptr},
      {"Right at the end of row 20 stays", 20, 79, {key::kRight}, 20, 79, nullptr},
      {"Up on row 8 stays", 8, 60, {key::kUp}, 8, 60, nullptr},
      {"Down and Enter on row 20 stay on row 20", 20, 60, {key::kDown, key::kEnter}, 20, 50, nullptr},
      {"Home and End", 12, 60, {key::kEnd}, 12, 79, nullptr},
      {"Home", 12, 60, {key::kHome}, 12, 50, nullptr},
      {"PgUp keeps the column", 15, 63, {key::kPgUp}, 8, 63, nullptr},
      {"PgDn then typing writes line 12", 9, 50, {key::kPgDn, ch('q')}, 20, 51,
       [](Lines& l) { l[12][0] = 'q'; }},
      {"typing over the last cell of row 20 keeps overwriting it", 20, 79, typed("uvw"), 20, 79,
       [](Lines& l) { l[12][29] = 'w'; }},
      {"Enter goes to the start of the next row", 10, 66, {key::kEnter}, 11, 50, nullptr},
      {"Del pulls the rest of the line left", 8, 52, {key::kDel}, 8, 52,
       [](Lines& l) { l[0] = l[0].substr(0, 2) + l[0].substr(3) + " "; }},
      {"Backspace moves left without deleting", 8, 55, {key::kBackspace}, 8, 54, nullptr},
      {"Backspace at column 50 deletes the character", 9, 50, {key::kBackspace}, 9, 50,
       [](Lines& l) { l[1] = l[1].substr(1) + " "; }},
      {"Ins pushes the rest of the line right", 8, 51, {key::kIns}, 8, 52,
       [](Lines& l) { l[0] = l[0].substr(0, 1) + " " + l[0].substr(1, 28); }},
      {"Ins at column 79 blanks the last character and goes on", 10, 79, {key::kIns}, 11, 50,
       [](Lines& l) { l[2][29] = ' '; }},
      {"Ins at column 79 of row 20 stays", 20, 79, {key::kIns}, 20, 79,
       [](Lines& l) { l[12][29] = ' '; }},
      {"Alt-K at column 60 blanks to the end of the line", 11, 60, {key::kAltK}, 11, 60,
       [](Lines& l) { l[3] = l[3].substr(0, 10) + std::string(20, ' '); }},
      {"Alt-I on row 8 moves every line down", 8, 57, {key::kAltI}, 8, 57,
       [blanks](Lines& l) { l.insert(l.begin(), blanks); l.pop_back(); }},
      {"Alt-I on row 20 blanks line 12 only", 20, 50, {key::kAltI}, 20, 50,
       [blanks](Lines& l) { l[12] = blanks; }},
      {"Alt-D on row 8 moves lines up and blanks row 20", 8, 50, {key::kAltD}, 8, 50,
       [blanks](Lines& l) { l.erase(l.begin()); l.push_back(l.back()); l[12] = blanks; }},
      {"Alt-D on row 20 blanks line 12 only", 20, 70, {key::kAltD}, 20, 70,
       [blanks](Lines& l) { l[12] = blanks; }},
      {"Alt-D in the middle", 13, 50, {key::kAltD}, 13, 50,
       [blanks](Lines& l) { l.erase(l.begin() + 5); l.push_back(l.back()); l[12] = blanks; }},
      {"keys without a character store nothing", 8, 50, {key::kF1, key::kF9, key::kAltK + 1}, 8, 50,
       nullptr},
  };
  // Each case starts again from freshly filled lines; a null change means the keys must leave the
  // buffer as it was.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lines want = filled_lines();
    run(want, c.row, c.col, c.keys);
    if (c.change) c.change(want);
    EXPECT_EQ(ed.row, c.want_row);
    EXPECT_EQ(ed.col, c.want_col);
    // line() and index() must follow the cursor's row and column after every key, through the same
    // row and column mapping.
    EXPECT_EQ(ed.line(), ed.row - kNoteTopRow);
    EXPECT_EQ(ed.index(), ed.col - kNoteLeftColumn);
    const Lines got = lines_of(ed);
    // As on the screen, the hidden line is not checked here; the Alt-I test below covers it.
    for (int i = 0; i < kNoteLines; ++i) EXPECT_EQ(got[i], want[i]) << "line " << i;
    expect_screen_shows_buffer();
  }
}

TEST_F(NoteGridTest, AltIPushesLineTwelveIntoTheHiddenLine) {
  const Lines start = filled_lines();
  run(start, 8, 50, {key::kAltI});
  EXPECT_EQ(lines_of(ed)[13], start[12]);
  EXPECT_EQ(screen_row(pc, kNoteBottomRow), start[11]);
}

TEST_F(NoteGridTest, EscEndsTheLoopAndChangesNothing) {
  const Lines start = filled_lines();
  run(start, 14, 64, {});
  // Esc is the one key here that ends the editing loop. The buffer and the cursor at (14, 64) are
  // left as they were.
  EXPECT_FALSE(note_edit_key(ctx, ed, key::kEsc));
  EXPECT_EQ(lines_of(ed), start);
  EXPECT_EQ(ed.row, 14);
  EXPECT_EQ(ed.col, 64);
}

TEST(NoteShowTest, WritesThirteenLinesAndCutsALineAtAZero) {
  platform::Pc pc;
  UiContext ctx{pc};
  GRAPHMODE(pc);
  // The colour of the notes setting is checked on a drawn cell below.
  ctx.settings.notes = 11;
  NoteBuffer buffer;
  buffer.fill('n');
  buffer[2 * kNoteWidth + 4] = '\0';  // line 2 is "nnnn": right-aligned in its 30 places
  buffer[13 * kNoteWidth] = 'H';      // the hidden line is never shown
  // The 'Z' placed on the separator row must survive NOTESHOW, which shows that the drawing keeps
  // to rows 8..20.
  SETCURSOR(pc, kLowerSeparatorRow, 50);
  PUTCELLS(pc, 'Z', 7, 1);
  NOTESHOW(ctx, buffer.data());
  EXPECT_EQ(screen_row(pc, 8), std::string(30, 'n'));
  EXPECT_EQ(screen_row(pc, 10), std::string(26, ' ') + "nnnn");
  EXPECT_EQ(screen_row(pc, 20), std::string(30, 'n'));
  EXPECT_EQ(pc.video.cell(8, 50).colour, 11);
  EXPECT_EQ(pc.video.cell(kLowerSeparatorRow, 50).ch, 'Z');
}

}  // namespace
}  // namespace kly::ui
