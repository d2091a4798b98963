#include "ui/db_messages_screen.h"

#include "ui/screen.h"

namespace kly::ui {

void ScreenDbMessages::show_error(const char* text) {
  // The row is blanked first: a help line left there (the note editor's third one) would
  // otherwise run on after the shorter error line.
  SETCURSOR(ctx_, kMessageLastRow, 0);
  PUTCELLS(ctx_, ' ', 0, platform::kTextCols);
  PRINTCLR(ctx_, kColourError, "%s", text);
  wait_any_key(ctx_);
  CLRMSGS(ctx_);
}

// A notice is one line on the message row in the messages colour, cut to the screen's width,
// left until a key is pressed.
void ScreenDbMessages::show_notice(const char* text) {
  SETCURSOR(ctx_, kMessageLastRow, 0);
  PUTCELLS(ctx_, ' ', 0, platform::kTextCols);
  PRINTCLR(ctx_, ctx_.settings.messages, "%.*s", platform::kTextCols - 1, text);
  wait_any_key(ctx_);
  CLRMSGS(ctx_);
}

void ScreenDbMessages::clear_messages() { CLRMSGS(ctx_); }

}  // namespace kly::ui
