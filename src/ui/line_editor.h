// The line editor of the message rows: edits a caller's text in place in a fixed-width field, in
// overwrite mode, with the block cursor, until Enter or Esc. The caller writes the prompt first.
// Home, End, Left, Right move; Backspace and Del delete (the text keeps its length, a blank comes
// in at the end); printable characters overwrite. On Enter the text ends at the cursor; on Esc the
// whole field is kept. Nothing but the caller's text survives a call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/pc/bios_mouse.h"

#include "ui/ui_context.h"

namespace kly::ui {

// Edits text at (row, column) in a field of width cells; all writing in the MESSAGES colour.
// allowed: the characters that may be typed, or "" for every character 32..126. Returns the
// key word that ended the editing (Enter 0x1C0D or Esc 0x011B). A cursor moved beyond the end of
// a shorter text fills the gap with blanks when a character is typed there or the editing ends.
// REQUIRES: 1 <= width and column + width <= 80.
uint16_t EDITLINE(UiContext& ctx, const char* allowed, std::string& text, int row, int column,
                  int width);

// The mouse while a line is edited: a text to enter in place of what is typed (it is shown in the
// field and ends the editing as Enter does), or nullopt to go on.
using LineMouse = std::function<std::optional<std::string>(const platform::MouseEvent&)>;
// EDITLINE that also answers the mouse through on_mouse.
uint16_t EDITLINE(UiContext& ctx, const char* allowed, std::string& text, int row, int column,
                  int width, const LineMouse& on_mouse);

}  // namespace kly::ui
