// Between comments and notes. A comment becomes a note by wrapping its words into lines of 30
// characters (a word longer than a line is split), at most 13 lines; a note becomes a comment by
// joining its non-blank lines with single blanks. Bracketed parts of a comment stand for
// database entries rather than note text: "[result RESIGNS]" is a result entry, and
// "[transposition: continued elsewhere]" is the mark export writes where a position recurs.
#pragma once

#include <string>
#include <vector>

namespace kly::pgn {

inline constexpr int kNoteLineWidth = 30;
inline constexpr int kNoteLineCount = 13;

// Written after a move into a position that is given elsewhere in the same file.
inline constexpr const char* kTranspositionMark = "[transposition: continued elsewhere]";

// "[result WORD]" for a result entry's word.
std::string result_part(const std::string& word);

// Splits a cleaned comment into its note text (the rest, blanks collapsed) and the words of
// its "[result ...]" parts; the transposition mark is dropped.
std::string split_comment(const std::string& comment, std::vector<std::string>& result_words);

// Blanks, tabs and line ends collapsed to single blanks and trimmed; characters outside
// 32..126 become "?", and "}" (which would close a comment) becomes ")".
std::string clean_comment(const std::string& text);

// The note lines of a comment (each at most 30 characters, not padded); cut is set when the
// text needed more than 13 lines.
std::vector<std::string> wrap_note(const std::string& text, bool& cut);

// The comment of a note's lines (30 characters each, blank padded).
std::string note_comment(const std::vector<std::string>& lines);

}  // namespace kly::pgn
