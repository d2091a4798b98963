// The line editor on the message rows, driven by scripted keys: the text it leaves, the key it
// ends with, what the field shows, and the block cursor it leaves behind (none).
#include "ui/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/key_script.h"
#include "platform/pc/pc.h"
#include "support/scripted_keys.h"
#include "ui/screen.h"

namespace kly::ui {
namespace {

namespace key = platform::key;

using test::script_keys;

// One table row: the text handed in, the characters allowed (an empty set takes any character, as
// the cases with "" show), the key script, and what EDITLINE should return, leave in the text and
// show in the field.
struct EditCase {
  const char* name;
  const char* before;  // the text at the call
  const char* allowed;
  const char* keys;    // key script
  uint16_t ending;
  const char* after;   // the text on return
  const char* shown;   // the 10 cells of the field on return
  // Offset from the field's start column; after "Nf3" then Left Left the cursor stands at 1, so
  // the test expects column 17 + 1 = 18.
  int cursor;          // field position of the cursor when the last key was read
};

// Enter and Esc end differently: with "e4" typed into ten blanks, Enter gives "e4" (blanks right
// of the cursor dropped), while Esc returns the field as it stands, padded to the width, so "ab"
// comes back as "ab" plus eight blanks.
const EditCase kEditCases[] = {
    {"enter drops the blanks right of the cursor", "          ", "", "\"e4\" Enter", key::kEnter,
     "e4", "e4        ", 2},
    {"enter after moving left cuts the text", "          ", "", "\"Nf3\" Left Left Enter",
     key::kEnter, "N", "Nf3       ", 1},
    {"del closes the gap, cursor stays", "          ", "",
     "\"Nxf3\" Left Left Left Del Right Right Enter", key::kEnter, "Nf3", "Nf3       ", 3},
    {"del leaves the cursor on the next character", "          ", "",
     "\"Nxf3\" Left Left Left Del Enter", key::kEnter, "N", "Nf3       ", 1},
    {"esc at once keeps the whole field", "          ", "", "Esc", key::kEsc, "          ",
     "          ", 0},
    {"esc keeps a short text padded to the field", "ab", "", "Esc", key::kEsc, "ab        ",
     "ab        ", 0},
    {"typing at the end of the field is ignored", "abc       ", "", "End \"z\" Enter",
     key::kEnter, "abc       ", "abc       ", 10},
    {"backspace at position 0 deletes under the cursor", "abcdef    ", "", "Backspace Enter",
     key::kEnter, "", "bcdef     ", 0},
    {"backspace deletes left of the cursor", "          ", "", "\"abc\" Backspace Enter",
     key::kEnter, "ab", "ab        ", 2},
    {"del at the last place blanks it", "abcdefghij", "", "End Left Del End Enter",
     key::kEnter, "abcdefghi ", "abcdefghi ", 10},
    {"home then overwrite", "          ", "", "\"abc\" Home \"z\" Enter", key::kEnter, "z",
     "zbc       ", 1},
    {"left stops at 0, right at the width", "          ", "",
     "Left \"a\" Right Right Right Right Right Right Right Right Right Right \"b\" Enter",
     key::kEnter, "a         ", "a         ", 10},
    {"keys that are no characters are ignored", "          ", "", "\"a\" F1 Up PgDn Ins \"b\" Enter",
     key::kEnter, "ab", "ab        ", 2},
    {"only allowed characters are taken", "          ", "12", "\"1a2b\" Enter", key::kEnter, "12",
     "12        ", 2},
    {"a one-blank text grows as it is typed", " ", "", "\"Q\" Enter", key::kEnter, "Q",
     "Q         ", 1},
    {"a gap beyond a short text fills with blanks", " ", "", "Right Right Right \"x\" Enter",
     key::kEnter, "   x", "   x      ", 4},
    {"end and enter on a short text", " ", "", "End Enter", key::kEnter, "          ",
     "          ", 10},
};

// Each case gets a fresh PC and keyboard, so no screen or key state carries from one case to the
// next.
TEST(LineEditor, Table) {
  for (const EditCase& c : kEditCases) {
    SCOPED_TRACE(c.name);
    platform::Pc pc;
    GRAPHMODE(pc);
    test::ScriptedKeys keys(script_keys(c.keys));
    pc.keyboard.set_source(&keys);
    UiContext ctx(pc);
    ctx.settings.messages = 11;
    std::string text = c.before;
    // The field sits on row 23 from column 17, ten cells wide; the return value is the key that
    // ended the edit.
    EXPECT_EQ(EDITLINE(ctx, c.allowed, text, 23, 17, 10), c.ending);
    EXPECT_EQ(text, c.after);
    // The field keeps showing the edited cells even when the returned text is cut at the cursor,
    // as in "Nf3" shown but "N" returned.
    EXPECT_EQ(pc.video.text_row_utf8(23).substr(17, 10), c.shown);
    EXPECT_EQ(pc.video.cursor_row(), 23);
    EXPECT_EQ(pc.video.cursor_col(), 17 + c.cursor);
    // Every scripted key must have been read, so a key the editor ignored still counts and nothing
    // is left over.
    EXPECT_EQ(keys.handed_out(), script_keys(c.keys).size());
    // No cell of the row may stay inverted: the block cursor drawn while editing has to be removed
    // before return.
    for (int col = 0; col < 80; ++col) EXPECT_FALSE(pc.video.cell(23, col).inverted) << col;
  }
}

// Row 23 is filled with '#' in colour 14 first, so any cell the editor touches outside columns 17
// to 26 would show.
TEST(LineEditor, BlanksTheFieldAndWritesInTheMessagesColour) {
  platform::Pc pc;
  GRAPHMODE(pc);
  SETCURSOR(pc, 23, 0);
  PRINTCLR(pc, 14, "%s", std::string(80, '#').c_str());
  test::ScriptedKeys keys(script_keys("\"x\" Enter"));
  pc.keyboard.set_source(&keys);
  UiContext ctx(pc);
  ctx.settings.messages = 11;
  std::string text = "ab";
  EDITLINE(ctx, "", text, 23, 17, 10);
  const std::string row = pc.video.text_row_utf8(23);
  EXPECT_EQ(row.substr(0, 17), std::string(17, '#'));
  // Typing starts at position 0 and overwrites, so "x" over "ab" leaves "xb".
  EXPECT_EQ(row.substr(17, 10), "xb        ");
  EXPECT_EQ(row.substr(27), std::string(53, '#'));
  EXPECT_EQ(pc.video.cell(23, 17).colour, 11);
  EXPECT_EQ(pc.video.cell(23, 18).colour, 11);
  EXPECT_EQ(pc.video.cell(23, 26).colour, 11);
}

// The script ends without Enter or Esc; the editor then returns Esc, keeping the typed "ab" padded
// to the 48-cell width.
TEST(LineEditor, EndsWithEscWhenTheKeysRunOut) {
  platform::Pc pc;
  GRAPHMODE(pc);
  test::ScriptedKeys keys(script_keys("\"ab\""));
  pc.keyboard.set_source(&keys);
  UiContext ctx(pc);
  std::string text(48, ' ');
  EXPECT_EQ(EDITLINE(ctx, "", text, 23, 17, 48), key::kEsc);
  EXPECT_EQ(text, "ab" + std::string(46, ' '));
}

}  // namespace
}  // namespace kly::ui
