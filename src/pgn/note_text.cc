/*
 * Converts between file comments and the fixed-size notes. Comment text is cleaned, stripped of
 * foreign commands and split into note text and result words. Glyph numbers go to and from leading
 * note words. Text is wrapped into note lines, and note lines are joined back, so that a word
 * wrapped across a full line rejoins without a blank.
 */
#include "pgn/note_text.h"

#include "pgn/text_codec.h"

namespace kly::pgn {

namespace {

struct NagWord {
  int nag;
  const char* word;
};
// The first entry of a glyph is the word a note gets; later ones are also read.
constexpr NagWord kNagWords[] = {
    {1, "!"},    {2, "?"},     {3, "!!"},    {4, "??"},  {5, "!?"},
    {6, "?!"},   {10, "="},    {13, "\xEC"}, {14, "+="}, {15, "=+"},
    {16, "+/-"}, {16, "\xF1"}, {17, "-/+"},  {18, "+-"}, {19, "-+"},
};

bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string clean_comment(const std::string& text) {
  std::string out;
  bool gap = false;
  for (unsigned char c : text) {
    if (is_space(c)) {
      // A gap is remembered only once there is output, so leading and trailing whitespace vanish
      // and any run of whitespace becomes one blank.
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    if (c < 32 || c == 127) {
      out += '?';
    } else {
      out += c == '}' ? ')' : static_cast<char>(c);
    }
  }
  return out;
}

std::string strip_commands(const std::string& comment, std::map<std::string, long>* commands) {
  std::string out;
  size_t i = 0;
  for (size_t at; (at = comment.find("[%", i)) != std::string::npos;) {
    const size_t end = comment.find(']', at);
    // An unclosed "[%" ends the scan; everything from i is kept as text.
    if (end == std::string::npos) break;
    size_t name_end = at + 2;
    while (name_end < end && !is_space(static_cast<unsigned char>(comment[name_end]))) ++name_end;
    if (name_end == at + 2) {  // "[% ...]" names no command: text
      out.append(comment, i, end + 1 - i);
      i = end + 1;
      continue;
    }
    // The key starts at the "%", so "[%clk 0:03:00]" adds one to commands["%clk"].
    if (commands) ++(*commands)[comment.substr(at + 1, name_end - at - 1)];
    out.append(comment, i, at - i);
    // A blank stands where the command was, so the words either side stay apart.
    out += ' ';
    i = end + 1;
  }
  out.append(comment, i, std::string::npos);
  return out;
}

std::string nag_word(int nag) {
  // The table's words are code page 437, as notes hold them; note text is still UTF-8 here.
  for (const NagWord& w : kNagWords)
    if (w.nag == nag) return utf8_from_cp437(w.word);
  // A glyph not in the table is written by number, e.g. 22 gives "$22".
  return "$" + std::to_string(nag);
}

int nag_of_word(const std::string& word) {
  for (const NagWord& w : kNagWords)
    if (word == w.word) return w.nag;
  // One to three digits after "$", which keeps stoi in range; values outside 1..255 such as "$0"
  // give 0.
  if (word.size() >= 2 && word.size() <= 4 && word[0] == '$' &&
      word.find_first_not_of("0123456789", 1) == std::string::npos) {
    const int n = std::stoi(word.substr(1));
    return n >= 1 && n <= 255 ? n : 0;
  }
  return 0;
}

std::string note_with_nags(const std::vector<int>& nags, const std::string& text) {
  std::string out;
  for (int n : nags) {
    if (n <= 0 || n > 255) continue;
    out += nag_word(n) + " ";
  }
  out += text;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string take_nags(const std::string& note, std::vector<int>& nags) {
  size_t i = 0;
  for (;;) {
    while (i < note.size() && note[i] == ' ') ++i;
    size_t end = note.find(' ', i);
    if (end == std::string::npos) end = note.size();
    if (end == i) break;
    const int n = nag_of_word(note.substr(i, end - i));
    // Stops at the first word that is not a glyph; e.g. "!? good move" puts 5 in nags and returns
    // "good move".
    if (n == 0) break;
    nags.push_back(n);
    i = end;
  }
  return note.substr(i);
}

std::vector<std::string> wrap_note(const std::string& text, bool& cut) {
  constexpr size_t kWidth = kNoteLineWidth;
  std::vector<std::string> lines;
  cut = false;
  const std::string clean = clean_comment(text);
  std::string line;       // the line being filled
  bool has_word = false;  // line holds a word (it may hold only a leading blank)
  size_t i = 0;
  while (i < clean.size()) {
    size_t end = clean.find(' ', i);
    if (end == std::string::npos) end = clean.size();
    std::string word = clean.substr(i, end - i);
    // The cleaned text has single blanks and no blank at either end, so the next word starts just
    // past this one's end.
    i = end + 1;
    const bool more = i < clean.size();
    // A line that ends between words must not be full, or export would join the words.
    const size_t limit = more ? kWidth - 1 : kWidth;
    if (has_word) {
      if (line.size() + 1 + word.size() <= limit) {
        line += " " + word;
        continue;
      }
      lines.push_back(line);
      line.clear();
      has_word = false;
    }
    // A word longer than the room fills whole lines, which run on into the next.
    while (line.size() + word.size() > limit && line.size() + word.size() > kWidth) {
      const size_t take = kWidth - line.size();
      lines.push_back(line + word.substr(0, take));
      word.erase(0, take);
      line.clear();
    }
    if (line.size() + word.size() == kWidth && more) {
      // Ends in column 30 with words after it: the next line opens with the blank.
      lines.push_back(line + word);
      // The blank opens the next line, and has_word stays false so the next word is added after it
      // without another blank.
      line = " ";
      has_word = false;
      continue;
    }
    line += word;
    has_word = true;
  }
  if (has_word) lines.push_back(line);
  if (lines.size() > static_cast<size_t>(kNoteLineCount)) {
    lines.resize(kNoteLineCount);
    cut = true;
  }
  return lines;
}

std::string note_comment(const std::vector<std::string>& lines) {
  std::string joined;
  bool run_on = false;  // the line before was full
  for (const std::string& raw : lines) {
    std::string l = raw;
    while (!l.empty() && l.back() == ' ') l.pop_back();
    // A blank line separates words and ends any run-on.
    if (l.find_first_not_of(' ') == std::string::npos) {
      run_on = false;
      continue;
    }
    if (!run_on && !joined.empty()) joined += ' ';
    joined += l;
    // A line that reaches the width was cut inside a word, so the next line joins it directly.
    run_on = l.size() >= static_cast<size_t>(kNoteLineWidth);
  }
  // Cleaning again collapses blanks that came from line padding and joins.
  return clean_comment(joined);
}

std::string result_part(const std::string& word) {
  return "[result " + word + "]";
}

std::string split_comment(const std::string& comment, std::vector<std::string>& result_words) {
  std::string rest = comment;
  for (const char* mark : {kTranspositionMark, kFallbackMark}) {
    for (size_t at; (at = rest.find(mark)) != std::string::npos;)
      rest.replace(at, std::string(mark).size(), " ");
  }
  for (size_t at; (at = rest.find("[result ")) != std::string::npos;) {
    size_t end = rest.find(']', at);
    if (end == std::string::npos) break;
    // Skips the 8 characters of "[result ".
    result_words.push_back(clean_comment(rest.substr(at + 8, end - at - 8)));
    rest.replace(at, end - at + 1, " ");
  }
  return clean_comment(rest);
}

}  // namespace kly::pgn
