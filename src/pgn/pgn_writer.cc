/*
 * Builds the tag lines and the wrapped move text of a game. Moves, glyphs and comments become
 * words through word, which first writes the "(" owed to each opened variation, and then through
 * place, which puts a blank, nothing after "(", or a line break before each word. need_number_
 * tells when a Black move needs its "N..." again; with a sink, each finished line is handed over
 * and only the current one is kept.
 */
#include "pgn/pgn_writer.h"

namespace kly::pgn {

namespace {
constexpr size_t kLineWidth = 79;
}

std::string tag_line(const std::string& name, const std::string& value) {
  std::string v;
  for (char c : value) {
    // Quote and backslash are escaped and line ends become blanks, so the tag stays on one line:
    // a"b gives a\"b.
    if (c == '"' || c == '\\') v += '\\';
    v += (c == '\n' || c == '\r') ? ' ' : c;
  }
  return "[" + name + " \"" + v + "\"]\n";
}

void MoveTextWriter::word(const std::string& w) {
  // Variations opened with nothing in them yet get their "(" now.
  for (; opens_pending_ > 0; --opens_pending_) {
    place("(");
    glue_ = true;
  }
  place(w);
}

void MoveTextWriter::place(const std::string& w) {
  const bool first = text_.size() == line_start_;
  // The first word of a line never breaks. Otherwise, with 70 characters on the line, a
  // 9-character word needs 70+1+9=80 > 79 and goes to a new line.
  if (!first && text_.size() - line_start_ + 1 + w.size() > kLineWidth) {
    text_ += '\n';
    if (sink_) {
      sink_(text_);
      text_.clear();
    }
    line_start_ = text_.size();
  } else if (!first && !glue_) {
    text_ += ' ';
  }
  text_ += w;
  glue_ = false;
}

void MoveTextWriter::move(int ply, const std::string& text) {
  // Ply 5 is Black's third move: number 3, written as "3..." only when a number is needed.
  const int number = ply / 2 + 1;
  if (ply % 2 == 0) {
    word(std::to_string(number) + ".");
  } else if (need_number_) {
    word(std::to_string(number) + "...");
  }
  word(text);
  need_number_ = false;
}

void MoveTextWriter::nag(int n) { word("$" + std::to_string(n)); }

void MoveTextWriter::comment(const std::string& text) {
  if (text.empty()) return;
  // Words one by one so that a long comment wraps like the moves.
  size_t i = 0;
  bool first = true;
  // The <= lets a text ending in a blank still close with a "}" word of its own.
  while (i <= text.size()) {
    size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    std::string w = text.substr(i, end - i);
    if (first) w = "{" + w;
    if (end == text.size()) w += "}";
    word(w);
    first = false;
    i = end + 1;
  }
  need_number_ = true;
}

void MoveTextWriter::open_variation() {
  ++opens_pending_;
  need_number_ = true;
}

void MoveTextWriter::close_variation() {
  if (opens_pending_ > 0) {
    --opens_pending_;  // an empty variation is not written
  } else {
    text_ += ')';
  }
  need_number_ = true;
}

std::string MoveTextWriter::finish(const std::string& result) {
  word(result);
  text_ += '\n';
  if (!sink_) return text_;
  sink_(text_);
  text_.clear();
  line_start_ = 0;
  return "";
}

}  // namespace kly::pgn
