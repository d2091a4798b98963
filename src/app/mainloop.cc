#include "app/mainloop.h"

#include "chess/board.h"
#include "movedb/database_files.h"
#include "ui/board_picture.h"
#include "ui/move_list.h"
#include "ui/select_db.h"

namespace kly::app {

void MAINLOOP(ui::UiContext& ctx, movedb::Database& db) {
  ctx.orientation = 0;
  ui::SETBOARD(ctx, chess::kInitialBoardString, 0);
  for (;;) {
    const int opened = ui::SELECTDB(ctx, db);
    if (opened == ui::kSelectEnd) return;
    if (opened != ui::kSelectOpen) continue;  // an error was shown and nothing is open: ask again
    ui::SETBOARD(ctx, chess::kInitialBoardString, ctx.orientation);
    ui::MOVELIST(ctx, db);
    movedb::CLOSEDB(db);
  }
}

}  // namespace kly::app
