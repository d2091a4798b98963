// Writing game files: the tag section and the move text, wrapped into lines of at most 79
// characters. Move numbers are added as a reader expects them: before each White move, and
// before a Black move that follows a comment or a variation or opens a line ("12...").
#pragma once

#include <string>

namespace kly::pgn {

std::string tag_line(const std::string& name, const std::string& value);

class MoveTextWriter {
 public:
  // A move made at ply (0 is White's first move) with its text.
  void move(int ply, const std::string& text);
  void nag(int n);
  // One comment; empty text writes nothing.
  void comment(const std::string& text);
  void open_variation();
  void close_variation();
  // The move text with the result, ending in a line end.
  std::string finish(const std::string& result);

 private:
  void word(const std::string& w);

  std::string text_;
  size_t line_start_ = 0;
  bool need_number_ = true;
  bool glue_ = false;  // the next word follows "(" without a blank
};

}  // namespace kly::pgn
