/*
 * Tests the note text helpers. wrap_note breaks a comment into at most 13 lines of at most 30
 * characters and reports whether text was cut. note_comment joins 30-column note lines back into
 * one comment. split_comment and result_part handle bracketed parts of a comment. One test runs
 * wrap_note on note_comment's output to show the two undo each other.
 */
#include "pgn/note_text.h"

#include <gtest/gtest.h>

namespace kly::pgn {
namespace {

// Brackets each line so an expected value shows where lines break and keeps leading blanks
// visible, as in "[ next]".
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "[" + l + "]";
  return out;
}

TEST(NoteText, WrapsAtWordBoundaries) {
  // `lines` is nullptr when only the limits and the cut flag are checked.
  struct Case {
    const char* name;
    std::string text;
    const char* lines;
    bool cut;
  } cases[] = {
      {"short", "A quiet move.", "[A quiet move.]", false},
      {"blanks and line ends collapse", "  two\n\twords  ", "[two words]", false},
      {"exactly thirty", "aaaaaaaaa bbbbbbbbb cccccccccc", "[aaaaaaaaa bbbbbbbbb cccccccccc]", false},
      {"thirty-one wraps", "aaaaaaaaa bbbbbbbbb ccccccccccc", "[aaaaaaaaa bbbbbbbbb][ccccccccccc]", false},
      {"long word split", std::string(35, 'x') + " end", "[xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx][xxxxx end]", false},
      {"code page 437 kept, brace turned", "caf\x82 {x}\x01", "[caf\x82 {x)?]", false},
      {"word ending in column 30 is followed by a word", "aaaaaaaaa bbbbbbbbb cccccccccc d",
       "[aaaaaaaaa bbbbbbbbb][cccccccccc d]", false},
      {"thirty-letter word, then more", std::string(30, 'w') + " next",
       "[wwwwwwwwwwwwwwwwwwwwwwwwwwwwww][ next]", false},
      {"fourteen lines cut", std::string(14 * 31, 'y'), nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts true so a case expecting false shows that wrap_note clears the flag instead of
    // leaving it as given.
    bool cut = true;
    std::vector<std::string> lines = wrap_note(c.text, cut);
    EXPECT_EQ(cut, c.cut);
    if (c.lines) {
      EXPECT_EQ(joined(lines), c.lines);
    }
    // Holds for every case. The cut case has 14 * 31 = 434 letters, more than 13 * 30 = 390.
    EXPECT_LE(lines.size(), 13u);
    for (const std::string& l : lines) EXPECT_LE(l.size(), 30u);
  }
}

// A note written out as a comment and read back gives the same lines.
TEST(NoteText, CommentOfANoteWrapsBackToIt) {
  const std::string text =
      "The knight goes to d2, f1 and g3 in the closed Spanish; Black answers with "
      "Bc8-b7 and c5-c4, and a word that is longer than any line: "
      "abcdefghijklmnopqrstuvwxyzabcdefghij, then the end.";
  bool cut = false;
  std::vector<std::string> lines = wrap_note(text, cut);
  std::vector<std::string> padded;
  // Each line is padded to 30 columns, the form note_comment takes.
  for (const std::string& l : lines) padded.push_back(l + std::string(30 - l.size(), ' '));
  bool cut_again = false;
  // The 36-letter word is split at column 30. note_comment runs a full line into the next without
  // a blank, which rejoins the word so it wraps the same way again.
  EXPECT_EQ(wrap_note(note_comment(padded), cut_again), lines);
}

// "[result ...]" parts move into `words` and "[transposition: ...]" is dropped. An unknown part
// such as "[other]" stays in the returned text.
TEST(NoteText, BracketedParts) {
  std::vector<std::string> words;
  std::string rest = split_comment(
      "Mate follows. [result CHECKMATE] [transposition: continued elsewhere] [other]", words);
  EXPECT_EQ(rest, "Mate follows. [other]");
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0], "CHECKMATE");
  EXPECT_EQ(result_part("DRAW"), "[result DRAW]");
}

// A full note line runs on into the next without a blank; a shorter one is followed by one.
TEST(NoteComment, FullLinesRunOn) {
  auto padded = [](std::string l) { return l + std::string(30 - l.size(), ' '); };
  // "The Berlin is solid; see the B" is exactly 30 characters, so it runs into "erlin wall." to
  // give "Berlin".
  EXPECT_EQ(note_comment({padded("The Berlin is solid; see the B"), padded("erlin wall."), padded("Next")}),
            "The Berlin is solid; see the Berlin wall. Next");
  // An empty line adds no second blank.
  EXPECT_EQ(note_comment({padded("short"), padded(""), padded("after a gap")}), "short after a gap");
}

}  // namespace
}  // namespace kly::pgn
