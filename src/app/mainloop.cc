#include "app/mainloop.h"

#include "chess/board.h"
#include "platform/bios_keyboard.h"
#include "ui/board_picture.h"
#include "ui/screen.h"

namespace kly::app {

void MAINLOOP(ui::UiContext& ctx) {
  ctx.orientation = 0;
  ui::SETBOARD(ctx, chess::kInitialBoardString, 0);
  while (ui::GETKEY(ctx) != platform::key::kEsc) {
  }
}

}  // namespace kly::app
