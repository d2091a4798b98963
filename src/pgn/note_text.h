// Between comments and notes. A comment becomes a note by wrapping its words into lines of 30
// characters, at most 13 lines; a note becomes a comment by joining its non-blank lines. A full
// line (a character in column 30) runs on into the next line without a blank, as a word typed
// across the note editor's wrap does; a shorter line is followed by a blank. So wrapping keeps
// a line that ends between words to 29 characters; only a word longer than the room fills a line
// to the end (and a word that ends exactly in column 30 puts the blank before the next line).
// A move's annotation glyphs (NAGs) open its note as words ("!?", "+/-", "$22"), so that they go
// back out as NAGs. Bracketed parts of a comment stand for database entries rather than note
// text: "[result RESIGNS]" is a result entry, and "[transposition: continued elsewhere]" is the
// mark export writes where a position recurs; "[%clk 0:03:00]"-style commands of other programs
// are taken out of note text unless kept on request.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "movedb/note.h"

namespace kly::pgn {

inline constexpr int kNoteLineWidth = movedb::kNoteWidth;
inline constexpr int kNoteLineCount = movedb::kNoteLines;

// Written after a move into a position that is given elsewhere in the same file.
inline constexpr const char* kTranspositionMark = "[transposition: continued elsewhere]";
// Written after a move that descriptive notation cannot single out (given in algebraic).
inline constexpr const char* kFallbackMark =
    "[algebraic: no descriptive text singles this move out]";

// "[result WORD]" for a result entry's word.
std::string result_part(const std::string& word);

// Splits a cleaned comment into its note text (the rest, blanks collapsed) and the words of
// its "[result ...]" parts; the transposition and fallback marks are dropped.
std::string split_comment(const std::string& comment, std::vector<std::string>& result_words);

// Blanks, tabs and line ends collapsed to single blanks and trimmed; other control characters
// become "?", and "}" (which would close a comment) becomes ")". Bytes from 128 up (UTF-8 or
// code page 437) are kept.
std::string clean_comment(const std::string& text);

// The comment without its "[%name ...]" commands; each one taken out adds 1 to
// commands["%name"] when commands is given.
std::string strip_commands(const std::string& comment, std::map<std::string, long>* commands);

// The note word of an annotation glyph, in UTF-8 like the comment text it opens: "!" "?" "!!"
// "??" "!?" "?!" for 1-6, "=" 10, "∞" 13, "+=" "=+" "+/-" "-/+" "+-" "-+" for 14-19, "$n" for
// any other. Stored, "∞" is code page 437 0xEC.
std::string nag_word(int nag);
// The glyph a word of a stored note (code page 437) stands for (also "±" 0xF1 for 16), or 0 for
// a word that is none.
int nag_of_word(const std::string& word);
// The note text of a move (UTF-8): its glyphs' words, then the comment text.
std::string note_with_nags(const std::vector<int>& nags, const std::string& text);
// Takes the leading glyph words off a stored note's text (code page 437) into nags; returns the
// rest.
std::string take_nags(const std::string& note, std::vector<int>& nags);

// The note lines of a comment (code page 437; each at most 30 characters, not padded); cut is
// set when the text needed more than 13 lines.
std::vector<std::string> wrap_note(const std::string& text, bool& cut);

// The comment of a note's lines (30 characters each, blank padded; code page 437).
std::string note_comment(const std::vector<std::string>& lines);

}  // namespace kly::pgn
