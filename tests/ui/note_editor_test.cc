// The note editor on a real database: a note stored on Esc (also a blank one, which only takes a
// number), its help lines, and the note shown again below its move after the database is reopened.
#include <gtest/gtest.h>

#include <string>

#include "movedb/notes_store.h"
#include "ui/move_list_fixture.h"
#include "ui/note_editor.h"

namespace kly::ui::testing {
namespace {

class NoteEditorTest : public ListScreenTest {};

TEST_F(NoteEditorTest, EscAtOnceGivesTheMoveANumberAndStoresNoLine) {
  play_line({"e4"});
  press(key::kF8, {kShot, key::kEsc});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(shot.text(22 + i, 0, 72).substr(0, std::string(kNoteHelpLines[i]).size()), kNoteHelpLines[i]);
  }
  EXPECT_EQ(shot.text(8), std::string(30, ' '));
  EXPECT_EQ(std::string(entry(2).NOTENUM), "00001");
  movedb::Note note;
  EXPECT_EQ(movedb::LOADNOTE(db, entry(2), note), 0);
  EXPECT_EQ(text(22, 0, 80), std::string(80, ' '));  // the move list clears the help lines
  reopen();
  EXPECT_EQ(std::string(entry(0).NOTENUM), "00001");  // the counter in the "W" header row
}

TEST_F(NoteEditorTest, ANoteIsShownAgainAfterReopening) {
  play_line({"e4", "e5"});
  press(key::kF8, {"Open game", key::kEnter, key::kEnter, "line three", key::kPgDn, key::kHome, "last", key::kEsc});
  EXPECT_EQ(std::string(entry(3).NOTENUM), "00001");
  press(key::kUp);
  EXPECT_EQ(text(8), std::string(30, ' '));  // White's move has no note
  reopen();
  press(key::kDown);
  press(key::kDown);  // each move is the only one stored for its position: taken at once
  press(key::kDown);
  ASSERT_EQ(ctx.game.current, 3);
  EXPECT_EQ(text(8), "Open game" + std::string(21, ' '));
  EXPECT_EQ(text(9), std::string(30, ' '));
  EXPECT_EQ(text(10), "line three" + std::string(20, ' '));
  EXPECT_EQ(text(20), "last" + std::string(26, ' '));

  // Editing it again: the old text is there, and a line deleted stays deleted.
  press(key::kF8, {key::kAltD, key::kEsc});
  press(key::kUp);
  press(key::kDown);
  EXPECT_EQ(text(8), std::string(30, ' '));
  EXPECT_EQ(text(9), "line three" + std::string(20, ' '));
  // The changed note was written under a new number before the old one's rows were freed.
  EXPECT_EQ(std::string(entry(3).NOTENUM), "00002");
}

// The knight hops Nf3 Nf6 Ng1 Ng8 bring the starting position back, so entries 2 and 6 of the line
// are the same stored move. A note written at one of them is the note of both: it is shown at the
// other, and editing it there gives both entries the note's new number (a changed note is written
// under a new number) instead of leaving one of them with the old note's freed number.
TEST_F(NoteEditorTest, ANoteOnAMoveThatComesTwiceInTheLineIsTheSameNoteAtBoth) {
  play_line({"Nf3", "Nf6", "Ng1", "Ng8"});
  press(key::kDown);  // Nf3 is the one move stored for the starting position: taken at once
  ASSERT_EQ(ctx.game.current, 6);
  for (int i = 0; i < 4; ++i) press(key::kUp);
  press(key::kF8, {"first", key::kEsc});
  ASSERT_EQ(std::string(entry(2).NOTENUM), "00001");
  for (int i = 0; i < 4; ++i) press(key::kDown);
  ASSERT_EQ(ctx.game.current, 6);
  EXPECT_EQ(text(8), "first" + std::string(25, ' '));
  press(key::kF8, {kShot, key::kEnd, "!", key::kEsc});
  EXPECT_EQ(shot.text(8), "first" + std::string(25, ' '));
  EXPECT_EQ(std::string(entry(6).NOTENUM), "00002");
  EXPECT_EQ(std::string(entry(2).NOTENUM), "00002");
  // Both entries show the changed note.
  for (int i = 0; i < 4; ++i) press(key::kUp);
  EXPECT_EQ(text(8), "first" + std::string(24, ' ') + "!");
  reopen();
  EXPECT_EQ(std::string(entry(0).NOTENUM), "00002");
  press(key::kDown);
  press(key::kDown);
  EXPECT_EQ(text(8), "first" + std::string(24, ' ') + "!");
}

}  // namespace
}  // namespace kly::ui::testing
