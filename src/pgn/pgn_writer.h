// Writing game files: the tag section and the move text, wrapped into lines of at most 79
// characters. Move numbers are added as a reader expects them: before each White move, and
// before a Black move that follows a comment or a variation or opens a line ("12..."). A
// variation closed with nothing written in it is left out whole (other readers refuse "()").
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace kly::pgn {

std::string tag_line(const std::string& name, const std::string& value);

class MoveTextWriter {
 public:
  MoveTextWriter() = default;
  // A writer that hands each finished line (with its line end) to sink, keeping only the line
  // being written; finish then hands over the rest and returns "".
  explicit MoveTextWriter(std::function<void(std::string_view)> sink) : sink_(std::move(sink)) {}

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
  void place(const std::string& w);

  std::function<void(std::string_view)> sink_;
  std::string text_;
  size_t line_start_ = 0;
  bool need_number_ = true;
  bool glue_ = false;  // the next word follows "(" without a blank
  int opens_pending_ = 0;  // variations opened whose "(" waits for their first word
};

}  // namespace kly::pgn
