#include "ui/db_messages_screen.h"

#include <algorithm>

#include "ui/screen.h"

namespace kly::ui {

std::vector<std::string> wrap_words(const std::string& text, int width) {
  std::vector<std::string> rows;
  const size_t w = static_cast<size_t>(std::max(width, 1));
  size_t at = 0;
  for (;;) {
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size()) break;
    if (text.size() - at <= w) {
      rows.push_back(text.substr(at));
      break;
    }
    // The last blank that leaves at most a row before it; else the word is broken.
    size_t cut = text.rfind(' ', at + w);
    size_t resume = cut;
    if (cut == std::string::npos || cut <= at) {
      const size_t slash = text.find_last_of("/\\", at + w - 1);
      cut = slash != std::string::npos && slash > at ? slash + 1 : at + w;
      resume = cut;
    }
    std::string row = text.substr(at, cut - at);
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
    at = resume;
  }
  return rows;
}

void ScreenDbMessages::show_error(const char* text) {
  // The row is blanked first: a help line left there (the note editor's third one) would
  // otherwise run on after the shorter error line.
  SETCURSOR(ctx_, kMessageLastRow, 0);
  PUTCELLS(ctx_, ' ', 0, platform::kTextCols);
  PRINTCLR(ctx_, kColourError, "%s", text);
  wait_any_key(ctx_);
  CLRMSGS(ctx_);
}

// A notice fills the message rows from the bottom, three rows at a time, each left until a key is
// pressed. The last column stays blank, as on every message row.
void ScreenDbMessages::show_notice(const char* text) {
  constexpr int kRows = kMessageLastRow - kMessageFirstRow + 1;
  const std::vector<std::string> rows = wrap_words(text, platform::kTextCols - 1);
  size_t next = 0;
  do {
    CLRMSGS(ctx_);
    const size_t n = std::min(rows.size() - next, static_cast<size_t>(kRows));
    for (size_t i = 0; i < n; ++i) {
      SETCURSOR(ctx_, kMessageLastRow + 1 - static_cast<int>(n) + static_cast<int>(i), 0);
      PRINTCLR(ctx_, ctx_.settings.messages, "%s", rows[next + i].c_str());
    }
    next += n;
    wait_any_key(ctx_);
  } while (next < rows.size());
  CLRMSGS(ctx_);
}

void ScreenDbMessages::clear_messages() { CLRMSGS(ctx_); }

}  // namespace kly::ui
