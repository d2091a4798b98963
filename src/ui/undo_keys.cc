/*
 * Carries out Alt-U and Alt-R on the move list. The change log undoes or redoes one change in the
 * notebook. follow_notebook then gives the shown line its current note numbers and ends it before
 * the first move the notebook no longer holds. The text the log returns is written on row 23.
 */
#include "ui/undo_keys.h"

#include <cstring>

#include "movedb/database.h"
#include "movedb/error_boundary.h"
#include "ui/banner.h"
#include "ui/screen.h"

namespace kly::ui {

std::string move_name(const UiContext& ctx, const chess::MoveRecord& rec) {
  const bool by_dn = ctx.settings.display_notation == kNotationDescriptive || is_result_entry(rec);
  std::string name(by_dn ? rec.DN : rec.AN);
  // An all-blank name gives npos, which plus one wraps to 0, so the whole name is erased.
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

void record_change(UiContext& ctx, movedb::Change change) { ctx.changes.record(std::move(change)); }

void show_message_line(UiContext& ctx, const std::string& line) {
  CLRMSGS(ctx);
  SETCURSOR(ctx, 23, 0);
  PRINTCLR(ctx, ctx.settings.messages, "%.80s", line.c_str());
}

void follow_notebook(UiContext& ctx, movedb::Database& db, MoveListState& st) {
  chess::GameState& g = ctx.game;
  int cut = -1;
  const bool read = movedb::guarded(
      db,
      [&] {
        for (int i = 2; i <= kLastEntry && g.moves[i].stored; ++i) {
          chess::MoveRecord row{};
          if (!movedb::find_move(db, g.moves[i], row)) {
            cut = i;
            return;
          }
          std::memcpy(g.moves[i].NOTENUM, row.NOTENUM, sizeof row.NOTENUM);
        }
      },
      nullptr);
  // Only a read that got through and found a missing entry cuts the line: the bar steps back below
  // the cut before the entries from there on are marked unstored.
  if (read && cut > 0) {
    while (g.current >= cut) STEPBACK(ctx, db, st);
    for (int i = cut; i <= kLastEntry; ++i) g.moves[i].stored = 0;
  }
  SHOWMOVES(ctx, st);
  HILITE(ctx, g.side, st.hilite_row);
  if (g.current >= 2) {
    SHOWNOTE(ctx, db);
  } else {
    BANNER(ctx);
  }
}

void undo_key(UiContext& ctx, movedb::Database& db, MoveListState& st, bool redo) {
  UNTOGGLE(ctx, st);
  const std::string line = redo ? ctx.changes.redo(db) : ctx.changes.undo(db);
  follow_notebook(ctx, db, st);
  show_message_line(ctx, line);
}

}  // namespace kly::ui
