// The database routines' error lines on the screen: row 24, column 0, colour 12, then a wait for
// any key and the clearing of the message rows. Notices of what opening mended are in the
// messages colour, broken between words onto as many of the three message rows as they need
// (the last on row 24); a notice longer than the three rows goes on after a key. Lives as long as
// the screens' context it draws on.
#pragma once

#include <string>
#include <vector>

#include "movedb/db_messages.h"
#include "ui/ui_context.h"

namespace kly::ui {

// A text broken into rows of at most `width` characters between words (the blanks where it is
// broken are dropped). A word longer than a row is broken after its last slash or backslash
// that fits, else at the row's end.
std::vector<std::string> wrap_words(const std::string& text, int width);

class ScreenDbMessages : public movedb::DbMessages {
 public:
  explicit ScreenDbMessages(UiContext& ctx) : ctx_(ctx) {}
  void show_error(const char* text) override;
  void clear_messages() override;
  void show_notice(const char* text) override;

 private:
  UiContext& ctx_;
};

}  // namespace kly::ui
