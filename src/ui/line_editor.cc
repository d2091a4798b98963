/*
 * Runs a one-line text field in overwrite mode. EDITLINE paints the field blank, writes the
 * caller's text and reads keys (or keys and clicks when given a handler) until Enter or Esc. It
 * keeps a cursor index that may run past the text's end up to the field width. delete_at serves
 * Backspace and Del, allowed_char filters typed characters, and the text's final length is set
 * from the cursor.
 */
#include "ui/line_editor.h"

#include <cstring>

#include "platform/pc/bios_keyboard.h"
#include "ui/screen.h"

namespace kly::ui {

namespace key = platform::key;

namespace {

bool allowed_char(const char* allowed, int ch) {
  if (ch < 32 || ch > 126) return false;
  if (allowed == nullptr || allowed[0] == '\0') return true;
  return std::strchr(allowed, ch) != nullptr;
}

// Deletes the character at pos: each later character within the field moves one place left and
// the last place reached becomes a blank; the text keeps its length.
void delete_at(std::string& text, size_t pos, size_t width) {
  if (pos >= text.size()) return;
  size_t i = pos;
  while (i + 1 < text.size() && i + 1 < width) {
    text[i] = text[i + 1];
    ++i;
  }
  // Example: "abcd", pos 1, width 10: c and d move one place left and place 3 becomes blank,
  // giving "acd ".
  text[i] = ' ';
}

}  // namespace

uint16_t EDITLINE(UiContext& ctx, const char* allowed, std::string& text, int row, int column,
                  int width) {
  return EDITLINE(ctx, allowed, text, row, column, width, LineMouse());
}

uint16_t EDITLINE(UiContext& ctx, const char* allowed, std::string& text, int row, int column,
                  int width, const LineMouse& on_mouse) {
  const uint8_t colour = ctx.settings.messages;
  const size_t field = static_cast<size_t>(width);
  size_t pos = 0;
  SETCURSOR(ctx, row, column);
  PRINTCLR(ctx, colour, "%*s", width, "");
  SETCURSOR(ctx, row, column);
  PRINTCLR(ctx, colour, "%s", text.c_str());
  uint16_t ending = 0;
  while (ending == 0) {
    SETCURSOR(ctx, row, column + static_cast<int>(pos));
    uint16_t k = 0;
    if (!on_mouse) {
      k = GETKEYCUR(ctx);
    } else if (const Input in = wait_input(ctx, true); !in.is_mouse) {
      k = in.key;
    } else if (std::optional<std::string> entered = on_mouse(in.mouse)) {
      // As if the text had been typed over the field and Enter pressed.
      text = entered->substr(0, field);
      SETCURSOR(ctx, row, column);
      PRINTCLR(ctx, colour, "%-*s", width, text.c_str());
      pos = text.size();
      k = key::kEnter;
    } else {
      // A click the handler declines is dropped, and the loop waits again without acting on any
      // key.
      continue;
    }
    switch (k) {
      case key::kHome: pos = 0; break;
      case key::kEnd: pos = field; break;
      case key::kLeft: if (pos > 0) --pos; break;
      case key::kRight: if (pos < field) ++pos; break;
      case key::kBackspace:
      case key::kDel:
        // Backspace at place 0 does not move and deletes the first character, as Del does.
        if (k == key::kBackspace && pos > 0) --pos;
        if (pos < field) {
          delete_at(text, pos, field);
          SETCURSOR(ctx, row, column);
          // The text keeps its length, so reprinting it from the field start also overwrites the
          // old last character with the new trailing blank.
          PRINTCLR(ctx, colour, "%s", text.c_str());
        }
        break;
      case key::kEnter: ending = k; break;
      case key::kEsc:
        ending = k;
        // With the cursor set to the width, the final resize keeps the whole field, padded with
        // blanks.
        pos = field;
        break;
      default: {
        int ch = k & 0xFF;
        if (pos >= field || !allowed_char(allowed, ch)) break;
        if (pos >= text.size()) text.resize(pos + 1, ' ');
        text[pos] = static_cast<char>(ch);
        SETCURSOR(ctx, row, column + static_cast<int>(pos));
        PRINTCLR(ctx, colour, "%c", ch);
        ++pos;
        break;
      }
    }
  }
  // Example: "e4 e5 Nf3" with the cursor moved back to 5 and Enter gives "e4 e5"; the same text
  // with Esc gives the full width with trailing blanks.
  text.resize(pos, ' ');  // ends at the cursor
  return ending;
}

}  // namespace kly::ui
