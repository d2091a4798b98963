// The main loop main runs between start-up and the end. For now it shows the starting position
// (White at the bottom) and waits for Esc; the database prompt and the move-list screen come later.
#pragma once

#include "ui/ui_context.h"

namespace kly::app {

// Sets the orientation to 0 and the board to the starting position, then reads keys until Esc.
void MAINLOOP(ui::UiContext& ctx);

}  // namespace kly::app
