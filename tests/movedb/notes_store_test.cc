// Notes: numbers given out from the counter in the "W" header row, blank lines not stored, lines
// 10 to 12 under ":", ";" and "<", shorter notes freeing rows that later notes reuse, all-blank
// notes, and the two error lines of a move that has no row.
#include <gtest/gtest.h>

#include "movedb_fixture.h"

namespace kly::movedb::testing {
namespace {

class NotesTest : public MoveDbTest {
 protected:
  // Fills the note from line texts ("" for a blank line).
  void write_note(std::initializer_list<const char*> lines) {
    std::memset(note.lines, ' ', sizeof note.lines);
    int i = 0;
    for (const char* line : lines) {
      std::memcpy(note.lines[i], line, std::strlen(line));
      ++i;
    }
  }
  std::string line(int i) { return std::string(note.lines[i], kNoteWidth); }
  static std::string padded(const char* text) {
    std::string s(text);
    s.resize(kNoteWidth, ' ');
    return s;
  }
  chess::MoveRecord stored_move(const char* from, const char* to) {
    chess::MoveRecord r = move_on(game, from, to);
    EXPECT_EQ(ADDAMOVE(db, r), 0);
    return r;
  }
  std::vector<std::string> live_note_rows() {
    std::vector<std::string> out;
    for (const RowText& r : notes_rows(true))
      if (r.text[0] != '~' && r.text.substr(0, 5) != "00000") out.push_back(r.text.substr(0, 7));
    return out;
  }
};

TEST_F(NotesTest, NumbersComeFromTheCounterInTheWhiteHeaderRow) {
  open();
  const char* targets[] = {"a3", "a4"};
  const char* pawns = "abcdefgh";
  std::vector<std::string> numbers;
  for (int i = 0; i < 10; ++i) {
    char from[3] = {pawns[i % 8], '2', 0};
    char to[3] = {pawns[i % 8], targets[i / 8][1], 0};
    chess::MoveRecord r = stored_move(from, to);
    write_note({"line"});
    ASSERT_EQ(SAVENOTE(db, r, note), 0);
    numbers.emplace_back(r.NOTENUM);
  }
  EXPECT_EQ(numbers.front(), "00001");
  EXPECT_EQ(numbers[1], "00002");
  EXPECT_EQ(numbers.back(), "0000a");
  reopen();
  EXPECT_STREQ(moves[0].NOTENUM, "0000a");
  EXPECT_STREQ(moves[1].NOTENUM, "00000");
  // Each move's row holds its number.
  ASSERT_EQ(SCANALTS(db, game), 10);
  std::vector<std::string> stored;
  for (int i = 0; i < 10; ++i) stored.emplace_back(alternates[i].NOTENUM);
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, numbers);
}

TEST_F(NotesTest, BlankLinesAreNotStored) {
  open();
  chess::MoveRecord r = stored_move("e2", "e4");
  write_note({"first", "", "third", "", "", "", "", "", "", "", "eleventh", "", "thirteenth"});
  ASSERT_EQ(SAVENOTE(db, r, note), 0);
  EXPECT_EQ(live_note_rows(),
            (std::vector<std::string>{"00001|0", "00001|2", "00001|:", "00001|<"}));
  reopen();
  std::memset(note.lines, 'x', sizeof note.lines);
  ASSERT_EQ(LOADNOTE(db, r, note), 1);
  EXPECT_EQ(line(0), padded("first"));
  EXPECT_EQ(line(1), padded(""));
  EXPECT_EQ(line(2), padded("third"));
  EXPECT_EQ(line(10), padded("eleventh"));
  EXPECT_EQ(line(11), padded(""));
  EXPECT_EQ(line(12), padded("thirteenth"));
}

// A changed note is written under a new number before the old rows are freed, so the table grows
// by the new text when no free row is left; the freed rows are reused by the notes that follow.
TEST_F(NotesTest, AReplacedNoteTakesANewNumberAndItsOldRowsAreReused) {
  open();
  chess::MoveRecord a = stored_move("e2", "e4");
  chess::MoveRecord b = stored_move("d2", "d4");
  write_note({"one", "two", "three", "four"});
  ASSERT_EQ(SAVENOTE(db, a, note), 0);
  const size_t rows_after_first = notes_rows().size();
  EXPECT_EQ(rows_after_first, 5u);
  write_note({"only"});
  ASSERT_EQ(SAVENOTE(db, a, note), 0);
  EXPECT_STREQ(a.NOTENUM, "00002");
  EXPECT_EQ(notes_rows().size(), rows_after_first + 1);
  EXPECT_EQ(live_note_rows(), (std::vector<std::string>{"00002|0"}));
  size_t free_rows = 0;
  for (const RowText& r : notes_rows()) free_rows += r.text[0] == '~';
  EXPECT_EQ(free_rows, 4u);

  write_note({"", "b1", "b2"});
  ASSERT_EQ(SAVENOTE(db, b, note), 0);
  EXPECT_EQ(notes_rows().size(), rows_after_first + 1);
  // The two free rows left take two of three lines: the table grows by one, then the row of
  // a's old note is freed.
  write_note({"c0", "c1", "c2"});
  ASSERT_EQ(SAVENOTE(db, a, note), 0);
  EXPECT_EQ(notes_rows().size(), rows_after_first + 2);
  EXPECT_EQ(live_note_rows(), (std::vector<std::string>{"00003|1", "00003|2", "00004|0",
                                                          "00004|1", "00004|2"}));
  // Leaving the editor without a change writes nothing and keeps the number.
  const std::vector<std::string> before = texts(notes_rows());
  ASSERT_EQ(SAVENOTE(db, a, note), 0);
  EXPECT_STREQ(a.NOTENUM, "00004");
  EXPECT_EQ(texts(notes_rows()), before);
  ASSERT_EQ(LOADNOTE(db, b, note), 1);
  EXPECT_EQ(line(0), padded(""));
  EXPECT_EQ(line(2), padded("b2"));
  reopen();
  ASSERT_EQ(SCANALTS(db, game), 2);
  EXPECT_STREQ(alternates[0].NOTENUM, "00003");  // d2-d4 first in key order
  EXPECT_STREQ(alternates[1].NOTENUM, "00004");
  EXPECT_STREQ(moves[0].NOTENUM, "00004");
}

TEST_F(NotesTest, AnAllBlankNoteGetsANumberAndNoRows) {
  open();
  chess::MoveRecord r = stored_move("e2", "e4");
  write_note({});
  ASSERT_EQ(SAVENOTE(db, r, note), 0);
  EXPECT_STREQ(r.NOTENUM, "00001");
  EXPECT_EQ(notes_rows().size(), 1u);
  std::memset(note.lines, 'x', sizeof note.lines);
  EXPECT_EQ(LOADNOTE(db, r, note), 0);
  for (int i = 0; i < kNoteLines; ++i) EXPECT_EQ(line(i), padded("")) << i;
  ASSERT_EQ(SCANALTS(db, game), 1);
  EXPECT_STREQ(alternates[0].NOTENUM, "00001");
}

TEST_F(NotesTest, AMoveWithoutARowShowsBothErrorLines) {
  open();
  chess::MoveRecord r = move_on(game, "e2", "e4");  // never stored
  write_note({"lost"});
  EXPECT_EQ(SAVENOTE(db, r, note), -1);
  EXPECT_EQ(messages.errors,
            (std::vector<std::string>{"Error #9104, press any key to continue",
                                      "Error #9101, press any key to continue"}));
  // The move's row is looked for before anything is written: no row, no counter change.
  EXPECT_EQ(notes_rows().size(), 1u);
  EXPECT_STREQ(moves[0].NOTENUM, "00000");
  chess::MoveRecord s = stored_move("d2", "d4");
  write_note({"kept"});
  ASSERT_EQ(SAVENOTE(db, s, note), 0);
  EXPECT_STREQ(s.NOTENUM, "00001");
}

// Rewrites the NOTENUM of the moves row under key (the header row or a move's row) behind the
// routines' back, as a damaged or hand-edited file would hold it.
void set_row_notenum(Database& db, const std::string& key, const char* number) {
  ASSERT_EQ(SEEKMOVE(db, key.c_str()), 1);
  chess::MoveRecord row;
  ASSERT_EQ(GETMOVE(db, row), 0);
  chess::set_field(row.NOTENUM, 5, number);
  ASSERT_EQ(PUTMOVE(db, row), 0);
}

TEST_F(NotesTest, NoNumberIsGivenOutPastTheFiveDigits) {
  open();
  chess::MoveRecord r = stored_move("e2", "e4");
  set_row_notenum(db, header_key('W'), "fffff");
  write_note({"would be lost"});
  EXPECT_EQ(SAVENOTE(db, r, note), -1);
  EXPECT_EQ(messages.errors,
            (std::vector<std::string>{"Error #9103, press any key to continue",
                                      "Error #9101, press any key to continue"}));
  EXPECT_STREQ(r.NOTENUM, "00000");
  EXPECT_EQ(notes_rows().size(), 1u);  // nothing stored under "00000" beside the first row
  reopen();
  EXPECT_STREQ(moves[0].NOTENUM, "fffff");
  ASSERT_EQ(SCANALTS(db, game), 1);
  EXPECT_STREQ(alternates[0].NOTENUM, "00000");
}

TEST_F(NotesTest, ANumberBeginningWithTheFreeMarkNamesNoNote) {
  open();
  chess::MoveRecord a = stored_move("e2", "e4");
  write_note({"one", "two"});
  ASSERT_EQ(SAVENOTE(db, a, note), 0);
  write_note({"one"});
  ASSERT_EQ(SAVENOTE(db, a, note), 0);  // 00002; the rows of 00001 become "~0001"
  chess::MoveRecord b = stored_move("d2", "d4");
  char key[70];
  move_key(b, key);
  set_row_notenum(db, key, "~0001");
  chess::set_field(b.NOTENUM, 5, "~0001");

  std::memset(note.lines, 'x', sizeof note.lines);
  EXPECT_EQ(LOADNOTE(db, b, note), 0);  // the free row's old text is no note of this move
  EXPECT_EQ(line(1), padded(""));
  write_note({"saved"});
  ASSERT_EQ(SAVENOTE(db, b, note), 0);
  EXPECT_STREQ(b.NOTENUM, "00003");
  EXPECT_EQ(live_note_rows(), (std::vector<std::string>{"00002|0", "00003|0"}));
  ASSERT_EQ(SCANALTS(db, game), 2);
  EXPECT_STREQ(alternates[0].NOTENUM, "00003");  // d2-d4 (54-40) first in key order
  ASSERT_EQ(LOADNOTE(db, alternates[0], note), 1);
  EXPECT_EQ(line(0), padded("saved"));
}

// A record whose NOTENUM is not what its row holds (a copy kept from before, or damage) names a
// note it did not load for this move: saving writes the move a note of its own and frees nothing.
TEST_F(NotesTest, ARecordNamingAnotherMovesNoteLeavesThatNoteAlone) {
  open();
  chess::MoveRecord a = stored_move("e2", "e4");
  write_note({"a's note"});
  ASSERT_EQ(SAVENOTE(db, a, note), 0);
  chess::MoveRecord b = stored_move("d2", "d4");
  chess::set_field(b.NOTENUM, 5, a.NOTENUM);
  write_note({"b's note"});
  ASSERT_EQ(SAVENOTE(db, b, note), 0);
  EXPECT_STREQ(b.NOTENUM, "00002");
  reopen();
  EXPECT_EQ(live_note_rows(), (std::vector<std::string>{"00001|0", "00002|0"}));
  ASSERT_EQ(LOADNOTE(db, a, note), 1);
  EXPECT_EQ(line(0), padded("a's note"));
  ASSERT_EQ(SCANALTS(db, game), 2);
  EXPECT_STREQ(alternates[0].NOTENUM, "00002");  // d2-d4 first in key order
  EXPECT_STREQ(alternates[1].NOTENUM, "00001");
}

// A new moves table beside the notes table kept from the old one starts its counter again; the
// notes already stored keep their numbers and rows, and the new note takes a number past them.
TEST_F(NotesTest, AKeptNotesTableKeepsItsNotesBesideANewMovesTable) {
  open();
  chess::MoveRecord old_move = stored_move("e2", "e4");
  write_note({"old 0", "old 1", "old 2"});
  ASSERT_EQ(SAVENOTE(db, old_move, note), 0);
  close();
  std::remove("GAMES.DBF");
  std::remove("GAMES.NDX");
  open();
  ASSERT_STREQ(moves[0].NOTENUM, "00000");
  chess::MoveRecord r = stored_move("d2", "d4");
  write_note({"new 0"});
  ASSERT_EQ(SAVENOTE(db, r, note), 0);
  ASSERT_STREQ(r.NOTENUM, "00002");
  EXPECT_EQ(live_note_rows(),
            (std::vector<std::string>{"00001|0", "00001|1", "00001|2", "00002|0"}));
  ASSERT_EQ(LOADNOTE(db, r, note), 1);
  EXPECT_EQ(line(0), padded("new 0"));
  EXPECT_EQ(line(1), padded(""));
  ASSERT_EQ(LOADNOTE(db, old_move, note), 1);
  EXPECT_EQ(line(2), padded("old 2"));
}

// A notebook written by another program: 400 notes on 400 moves while the counter in the "W"
// header row says 00000, plus a move whose number (past every note) has no rows. Adding and
// changing notes never touches another move's note, and no number is given twice.
TEST_F(NotesTest, ACounterBehindTheStoredNotesNeverSharesANumber) {
  open();
  constexpr int kForeign = 400;
  {
    // The foreign rows, written straight into the tables.
    engine::DbfTable& m = *db.moves;
    engine::DbfTable& n = *db.notes;
    for (int i = 1; i <= kForeign + 1; ++i) {
      chess::MoveRecord r = move_on(game, "e2", "e4");
      chess::set_field(r.FRS, 64, ("foreign position " + std::to_string(i)).c_str());
      std::snprintf(r.NOTENUM, sizeof r.NOTENUM, "%05x", i == kForeign + 1 ? 0x800 : i);
      engine::dbf_append(m);
      engine::dbf_put_row(&m, &r);
      if (i > kForeign) continue;
      NoteRow row{};
      std::snprintf(row.NOTENUM, sizeof row.NOTENUM, "%05x", i);
      std::snprintf(row.LINENUM, sizeof row.LINENUM, "0");
      std::snprintf(row.TEXT, sizeof row.TEXT, "%-30s", ("note of move " + std::to_string(i)).c_str());
      engine::dbf_append(n);
      engine::dbf_put_row(&n, &row);
    }
  }
  reopen();
  ASSERT_STREQ(moves[0].NOTENUM, "00000");
  const std::vector<std::string> foreign_rows = live_note_rows();
  ASSERT_EQ(foreign_rows.size(), static_cast<size_t>(kForeign));
  const std::vector<std::string> foreign_texts = texts(notes_rows(true));

  chess::MoveRecord a = stored_move("e2", "e4");
  write_note({"mine"});
  ASSERT_EQ(SAVENOTE(db, a, note), 0);
  EXPECT_STREQ(a.NOTENUM, "00801");  // past the move that holds 00800
  chess::MoveRecord b = stored_move("d2", "d4");
  write_note({"mine too"});
  ASSERT_EQ(SAVENOTE(db, b, note), 0);
  EXPECT_STREQ(b.NOTENUM, "00802");
  write_note({"mine, changed"});
  ASSERT_EQ(SAVENOTE(db, a, note), 0);
  EXPECT_STREQ(a.NOTENUM, "00803");
  reopen();
  EXPECT_STREQ(moves[0].NOTENUM, "00803");
  // Every foreign note is as it was, each reached from its own move.
  std::vector<std::string> now = texts(notes_rows(true));
  now.resize(kForeign);
  EXPECT_EQ(now, std::vector<std::string>(foreign_texts.begin(), foreign_texts.begin() + kForeign));
  for (int i : {1, 2, 200, kForeign}) {
    chess::MoveRecord r;
    char number[6];
    std::snprintf(number, sizeof number, "%05x", i);
    chess::set_field(r.NOTENUM, 5, number);
    ASSERT_EQ(LOADNOTE(db, r, note), 1);
    EXPECT_EQ(line(0), padded(("note of move " + std::to_string(i)).c_str()));
  }
  ASSERT_EQ(LOADNOTE(db, a, note), 1);
  EXPECT_EQ(line(0), padded("mine, changed"));
  ASSERT_EQ(LOADNOTE(db, b, note), 1);
  EXPECT_EQ(line(0), padded("mine too"));
}

}  // namespace
}  // namespace kly::movedb::testing
