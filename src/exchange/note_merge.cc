/*
 * Joins a comment to a move's note: the kept note's lines are joined into one text, both texts are
 * reduced to single-blank words, and a comment whose words already appear is reported present with
 * the note unchanged. Otherwise the two texts, joined by a blank, are rewrapped and the note
 * rebuilt from the wrapped lines.
 */
#include "exchange/note_merge.h"

#include <vector>

#include "pgn/note_text.h"

namespace kly::exchange {

namespace {

// The words of a text with single blanks between them.
std::string words_of(const std::string& text) {
  std::string out;
  bool gap = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t') {
      // A gap is remembered only after a first word, so leading and trailing whitespace vanish: "
      // a\tb\n c " gives "a b c".
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

}  // namespace

JoinResult join_note(const movedb::Note& kept, const std::string& text, movedb::Note& out) {
  out = kept;
  std::vector<std::string> kept_lines;
  for (int i = 0; i < movedb::kNoteLines; ++i) kept_lines.push_back(kept.line(i));
  const std::string kept_text = pgn::note_comment(kept_lines);
  const std::string added = words_of(text);
  // A substring test on the word texts: a comment "e4" counts as present in a note reading "after
  // e4 e5", and an empty comment always does.
  if (added.empty() || words_of(kept_text).find(added) != std::string::npos)
    return JoinResult::kPresent;
  bool cut = false;
  const std::vector<std::string> lines = pgn::wrap_note(kept_text + " " + text, cut);
  // Cleared first so no line of the kept note survives; wrapped lines past kNoteLines are dropped.
  out.clear();
  for (size_t i = 0; i < lines.size() && i < static_cast<size_t>(movedb::kNoteLines); ++i)
    out.set_line(static_cast<int>(i), lines[i]);
  return cut ? JoinResult::kCut : JoinResult::kJoined;
}

}  // namespace kly::exchange
