// The outermost loop of the program, run by main between start-up and the end: ask for a
// database, open it, work on it in the move-list screen from the starting position, close it (which
// writes everything to its files), and ask again until the name prompt is left with Esc. The board
// orientation is set to White at the bottom once, before the first prompt; afterwards only F10
// changes it, so it is kept from one database to the next.
#pragma once

#include "movedb/database.h"
#include "ui/ui_context.h"

namespace kly::app {

// Returns when the database prompt is left with Esc (also once the keyboard has closed: every
// screen then leaves through its Esc path). No table is open when it returns.
void MAINLOOP(ui::UiContext& ctx, movedb::Database& db);

}  // namespace kly::app
