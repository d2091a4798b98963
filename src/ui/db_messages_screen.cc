#include "ui/db_messages_screen.h"

#include "ui/screen.h"

namespace kly::ui {

void ScreenDbMessages::show_error(const char* text) {
  SETCURSOR(ctx_, kMessageLastRow, 0);
  PRINTCLR(ctx_, kColourError, "%s", text);
  wait_any_key(ctx_);
  CLRMSGS(ctx_);
}

void ScreenDbMessages::clear_messages() { CLRMSGS(ctx_); }

}  // namespace kly::ui
