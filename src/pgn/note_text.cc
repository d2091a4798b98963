#include "pgn/note_text.h"

namespace kly::pgn {

std::string clean_comment(const std::string& text) {
  std::string out;
  bool gap = false;
  for (unsigned char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    if (c < 32 || c > 126) {
      out += '?';
    } else {
      out += c == '}' ? ')' : static_cast<char>(c);
    }
  }
  return out;
}

std::vector<std::string> wrap_note(const std::string& text, bool& cut) {
  std::vector<std::string> lines;
  cut = false;
  std::string clean = clean_comment(text);
  std::string line;
  size_t i = 0;
  while (i < clean.size()) {
    size_t end = clean.find(' ', i);
    if (end == std::string::npos) end = clean.size();
    std::string word = clean.substr(i, end - i);
    i = end + 1;
    // A word longer than a line fills lines of its own, the rest going on as a word.
    while (!word.empty()) {
      size_t need = line.empty() ? word.size() : line.size() + 1 + word.size();
      if (need <= static_cast<size_t>(kNoteLineWidth)) {
        line += (line.empty() ? "" : " ") + word;
        word.clear();
      } else if (!line.empty()) {
        lines.push_back(line);
        line.clear();
      } else {
        lines.push_back(word.substr(0, kNoteLineWidth));
        word.erase(0, kNoteLineWidth);
      }
    }
  }
  if (!line.empty()) lines.push_back(line);
  if (lines.size() > static_cast<size_t>(kNoteLineCount)) {
    lines.resize(kNoteLineCount);
    cut = true;
  }
  return lines;
}

std::string note_comment(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& l : lines) {
    std::string t = clean_comment(l);
    if (t.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += t;
  }
  return joined;
}

std::string result_part(const std::string& word) { return "[result " + word + "]"; }

std::string split_comment(const std::string& comment, std::vector<std::string>& result_words) {
  std::string rest = comment;
  for (size_t at; (at = rest.find(kTranspositionMark)) != std::string::npos;)
    rest.replace(at, std::string(kTranspositionMark).size(), " ");
  for (size_t at; (at = rest.find("[result ")) != std::string::npos;) {
    size_t end = rest.find(']', at);
    if (end == std::string::npos) break;
    result_words.push_back(clean_comment(rest.substr(at + 8, end - at - 8)));
    rest.replace(at, end - at + 1, " ");
  }
  return clean_comment(rest);
}

}  // namespace kly::pgn
