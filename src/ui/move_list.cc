/*
 * Runs the move-list screen: MOVELIST resets the state and loops, taking a key the screen queued
 * for itself before new input, turning a click into Up or Down steps and handing each key to
 * move_list_key until Esc. STEPBACK and STEPFWD change ctx.game.current and the side flag
 * together, scroll the pane two entries at a time and keep hilite_row on the current entry,
 * unmaking or making moves as they go. taken_back marks that the board shows the position before
 * the current move; Esc, F10, Up and Down make that move again first.
 */
#include "ui/move_list.h"

#include "chess/make_move.h"
#include "platform/pc/bios_keyboard.h"
#include "ui/alt_moves.h"
#include "ui/banner.h"
#include "ui/board_picture.h"
#include "ui/find_position.h"
#include "ui/drill.h"
#include "ui/analysis.h"
#include "ui/note_editor.h"
#include "ui/screen.h"
#include "ui/undo_keys.h"

namespace kly::ui {

const char* const kListHelpLines[2] = {
    "< \x19 \x18 > step through list  <F10> rotate board    <F8> edit note",
    "<CR> select alternate      <SPACE> toggle move   <ESC> select database    ",
};

namespace {

namespace key = platform::key;

constexpr int kPaneRows = 7;
constexpr int kMoveColumn = 51;    // the move number; White's move follows at 56, Black's at 68
constexpr int kHeadingColumn = 56;
constexpr int kFirstMove = 2;      // entries 0 and 1 are the database's header rows

chess::MoveRecord& current_entry(UiContext& ctx) { return ctx.game.moves[ctx.game.current]; }

void make_current(UiContext& ctx) {
  BoardPainter painter(ctx);
  chess::MAKEMOVE(ctx.game, painter, current_entry(ctx));
}

void unmake_current(UiContext& ctx) {
  BoardPainter painter(ctx);
  chess::UNMAKEMOVE(ctx.game, painter, current_entry(ctx));
}

// The line ends at the current entry: every later entry becomes free.
void cut_line_after_current(UiContext& ctx) {
  for (int i = ctx.game.current + 1; i <= kLastEntry; ++i) ctx.game.moves[i].stored = 0;
}

void redraw_pane(UiContext& ctx, const MoveListState& st) {
  SHOWMOVES(ctx, st);
  HILITE(ctx, ctx.game.side, st.hilite_row);
}

// Enter: the stored moves of the position before the current move, to keep or replace it.
void choose_alternate(UiContext& ctx, movedb::Database& db, MoveListState& st) {
  // Enter can come while the move is already taken back; unmaking it again would undo it twice.
  if (!st.taken_back) unmake_current(ctx);
  st.taken_back = true;
  const int result = ALTMOVES(ctx, db, current_entry(ctx), kAltModeReplace);
  if (result == kAltNothing) {
    // The board still shows the position before the move; Up makes it again and steps back.
    st.pending = key::kUp;
    return;
  }
  // A replacement starts a new line at this entry, so what followed the old move is freed.
  if (result == kAltReplaced) cut_line_after_current(ctx);
  st.taken_back = false;
  redraw_pane(ctx, st);
}

void toggle_current(UiContext& ctx, MoveListState& st) {
  if (st.taken_back) {
    make_current(ctx);
  } else {
    unmake_current(ctx);
  }
  st.taken_back = !st.taken_back;
}

// The entry a click at (row, column) of the pane names: the White move's half of a row (its number
// included) or the Black move's; -1 off the pane.
int entry_at(const MoveListState& st, int row, int col) {
  if (row < kUpperFirstRow || row > kUpperLastRow || col < kMoveColumn) return -1;
  // Same row arithmetic as SHOWMOVES: with first_shown 4, row 3 gives entry 10 left of
  // kHiliteRightColumn and 11 right of it; with first_shown 0, row 0 gives the header entries 0
  // and 1.
  const int n = st.first_shown + 2 * row;
  return col >= kHiliteRightColumn ? n + 1 : n;
}

// A click on a move of the line goes to it as Up and Down would; a click elsewhere does nothing.
void click_move(UiContext& ctx, movedb::Database& db, MoveListState& st,
                const platform::MouseEvent& ev) {
  if (ev.kind != platform::MouseEvent::Kind::kPress || ev.button != 1) return;
  const int target = entry_at(st, ev.row(), ev.col());
  if (target < 0 || target > kLastEntry) return;
  if (target > ctx.game.current) {
    // Only along the stored line; Down past its end would ask for a new move.
    for (int i = ctx.game.current; i <= target; ++i) {
      if (!ctx.game.moves[i].stored) return;
      if (i < target && is_result_entry(ctx.game.moves[i])) return;
    }
  }
  // Each step goes through move_list_key so the bar, board and note follow as for a key press. A
  // step that leaves current unchanged, such as a refused STEPFWD, ends the loop instead of
  // repeating forever.
  while (ctx.game.current != target) {
    const int before = ctx.game.current;
    move_list_key(ctx, db, st, target < before ? key::kUp : key::kDown);
    if (ctx.game.current == before) return;
  }
}

}  // namespace

bool is_result_entry(const chess::MoveRecord& rec) { return (rec.flags & chess::kResultMask) != 0; }

void SHOWMOVES(UiContext& ctx, const MoveListState& st) {
  const uint8_t colour = ctx.settings.moves;
  const bool descriptive = ctx.settings.display_notation == kNotationDescriptive;
  CLRUPPER(ctx);
  int first_row = 0;
  // With first_shown 0 the heading takes row 0 and entries 0 and 1 are not drawn as moves.
  if (st.first_shown == 0) {
    SETCURSOR(ctx, 0, kHeadingColumn);
    PRINTCLR(ctx, colour, "----------  ----------");
    first_row = 1;
  }
  for (int i = first_row; i < kPaneRows; ++i) {
    // Move number is n / 2 because entries 0 and 1 stand in the place of move 0: with first_shown
    // 2, row 0 shows entries 2 and 3 as move 1.
    const int n = st.first_shown + 2 * i;
    const int number = n / 2;
    SETCURSOR(ctx, i, kMoveColumn);
    // The number always takes five characters ("  7  ", " 42  ", "123  "), so White's move starts
    // at column 56 whatever its digits.
    PRINTCLR(ctx, colour, number < 10 ? "  %d  " : number < 100 ? " %d  " : "%d  ", number);
    const chess::MoveRecord& white = ctx.game.moves[n];
    if (!white.stored) {
      PRINTCLR(ctx, colour, "%s", "          ");
    } else if (is_result_entry(white) || descriptive) {
      PRINTCLR(ctx, colour, "%s  ", white.DN);
    } else {
      PRINTCLR(ctx, colour, "%s      ", white.AN);
    }
    const chess::MoveRecord& black = ctx.game.moves[n + 1];
    if (!black.stored) {
      PRINTCLR(ctx, colour, "%s", "          ");
    } else if (is_result_entry(black) || descriptive) {
      PRINTCLR(ctx, colour, "%s", black.DN);
    } else {
      PRINTCLR(ctx, colour, "%s    ", black.AN);
    }
  }
}

void UNTOGGLE(UiContext& ctx, MoveListState& st) {
  if (!st.taken_back) return;
  make_current(ctx);
  st.taken_back = false;
}

void SHOWNOTE(UiContext& ctx, movedb::Database& db) {
  if (ctx.game.current >= kFirstMove) {
    show_move_note(ctx, db, current_entry(ctx));
  } else {
    CLRLOWER(ctx);
  }
}

void LISTHELP(UiContext& ctx) {
  CLRMSGS(ctx);
  for (int i = 0; i < 2; ++i) {
    SETCURSOR(ctx, 23 + i, 0);
    PRINTCLR(ctx, ctx.settings.messages, "%s", kListHelpLines[i]);
  }
}

void STEPBACK(UiContext& ctx, movedb::Database& db, MoveListState& st) {
  chess::GameState& g = ctx.game;
  if (g.current == 0) return;
  HILITE(ctx, g.side, st.hilite_row);
  // The header entries carry no move to unmake, and a move already taken back must not be unmade
  // twice.
  if (g.current >= kFirstMove && !st.taken_back) unmake_current(ctx);
  st.taken_back = false;
  // A Black entry shares its row with the White entry before it, so only the column changes.
  if (g.side == chess::kBlack) {
    g.side = chess::kWhite;
    --g.current;
  } else if (g.current == st.first_shown) {
    st.first_shown -= 2;
    g.side = chess::kBlack;
    --g.current;
    SHOWMOVES(ctx, st);
  } else {
    g.side = chess::kBlack;
    --g.current;
    --st.hilite_row;
  }
  HILITE(ctx, g.side, st.hilite_row);
  if (g.current >= kFirstMove) {
    SHOWNOTE(ctx, db);
  } else {
    BANNER(ctx);
  }
}

void STEPFWD(UiContext& ctx, movedb::Database& db, MoveListState& st) {
  chess::GameState& g = ctx.game;
  if (g.current >= kLastEntry || is_result_entry(current_entry(ctx))) return;
  HILITE(ctx, g.side, st.hilite_row);
  const uint8_t old_side = g.side;
  // Side and index change first so that ALTMOVES works on the new entry; if no move is taken, both
  // are put back.
  g.side = g.side == chess::kWhite ? chess::kBlack : chess::kWhite;
  ++g.current;

  bool is_new = false;
  if (!current_entry(ctx).stored) {
    // The end of the line: take a stored move or type a new one.
    ALTMOVES(ctx, db, current_entry(ctx), kAltModeAdd);
    if (!current_entry(ctx).stored) {
      --g.current;
      g.side = old_side;
      redraw_pane(ctx, st);
      SHOWNOTE(ctx, db);
      return;
    }
    is_new = true;  // the alternates screen made the move and showed its note
  }

  bool scrolled = false;
  // Only a step onto a White entry reaches a new row. When that row lies just below the pane the
  // pane scrolls and the bar stays on row 6: current 13 to 14 with first_shown 0 gives first_shown
  // 2.
  if (g.side == chess::kWhite) {
    if (g.current == st.first_shown + 2 * kPaneRows) {
      st.first_shown += 2;
      scrolled = true;
    } else {
      ++st.hilite_row;
    }
  }
  if (is_new) cut_line_after_current(ctx);
  if (is_new || scrolled) SHOWMOVES(ctx, st);
  HILITE(ctx, g.side, st.hilite_row);
  if (g.current >= kFirstMove) {
    if (!is_new) {
      make_current(ctx);
      SHOWNOTE(ctx, db);
    }
  } else {
    BANNER(ctx);
  }
}

void start_move_list(UiContext& ctx, MoveListState& st) {
  ctx.game.current = 0;
  ctx.game.side = chess::kWhite;
  st = MoveListState{};
  ctx.changes.clear();  // a new session of the notebook
  redraw_pane(ctx, st);
}

bool move_list_key(UiContext& ctx, movedb::Database& db, MoveListState& st, uint16_t k) {
  const chess::GameState& g = ctx.game;
  const bool on_move = g.current >= kFirstMove;
  switch (k) {
    case key::kEsc:
      // The taken-back move is made again, so the game leaves the screen at the position after the
      // current entry.
      UNTOGGLE(ctx, st);
      return false;
    case key::kF1: LISTHELP(ctx); break;
    case key::kF8:
      if (on_move) {
        EDITNOTE(ctx, db, current_entry(ctx));
        // The note editor writes its help into the message rows, so they are cleared on return.
        CLRMSGS(ctx);
      }
      break;
    case key::kF9:
      // Steps the notation upward and wraps past kNotationAlgebraic to kNotationDescriptive; the
      // redraw reads the new setting.
      ++ctx.settings.display_notation;
      if (ctx.settings.display_notation > kNotationAlgebraic)
        ctx.settings.display_notation = kNotationDescriptive;
      redraw_pane(ctx, st);
      break;
    case key::kF10:
      UNTOGGLE(ctx, st);
      ctx.orientation = ctx.orientation == 0 ? 1 : 0;
      DRAWBOARD(ctx, ctx.orientation);
      break;
    case key::kUp:
      // STEPFWD makes the next move on top of the current board, so a taken-back current move must
      // be made again first; STEPBACK expects the same.
      UNTOGGLE(ctx, st);
      STEPBACK(ctx, db, st);
      break;
    case key::kDown:
      if (!is_result_entry(current_entry(ctx))) {
        UNTOGGLE(ctx, st);
        STEPFWD(ctx, db, st);
      }
      break;
    case key::kEnter:
      if (on_move) choose_alternate(ctx, db, st);
      break;
    case key::kSpace:
      if (on_move && !is_result_entry(current_entry(ctx))) toggle_current(ctx, st);
      break;
    case key::kAltE: {
      // The board shows the position after entry `shown`; the side of the entry after it moves.
      const int shown = g.current - (st.taken_back ? 1 : 0);
      std::vector<const chess::MoveRecord*> made;
      for (int i = kFirstMove; i <= shown; ++i) made.push_back(&ctx.game.moves[i]);
      // White moves after the header entries and after each Black entry: shown 2, White's first
      // move, gives Black; shown 3 gives White.
      const bool white = shown < kFirstMove || (shown + 1) % 2 == 0;
      show_analysis(ctx, made, white ? chess::kWhite : chess::kBlack);
      break;
    }
    case key::kAltU: undo_key(ctx, db, st, false); break;
    case key::kAltR: undo_key(ctx, db, st, true); break;
    case key::kAltF: find_key(ctx, db, st); break;
    case key::kAltN: next_path_key(ctx, db, st); break;
    case key::kAltT: train_from_move_list(ctx, db, st); break;
    default: break;
  }
  return true;
}

void MOVELIST(UiContext& ctx, movedb::Database& db) {
  MoveListState st;
  start_move_list(ctx, st);
  for (;;) {
    // A queued key is cleared before it is acted on, so a key queued while it runs (as
    // choose_alternate queues Up) comes next round.
    uint16_t k = st.pending;
    st.pending = 0;
    if (k == 0) {
      const Input in = wait_input(ctx);
      // Clicks bypass move_list_key here, so a click alone cannot end the screen.
      if (in.is_mouse) {
        click_move(ctx, db, st, in.mouse);
        continue;
      }
      k = in.key;
    }
    if (!move_list_key(ctx, db, st, k)) return;
  }
}

std::string move_list_ok(const UiContext& ctx, const MoveListState& st) {
  std::string problems;
  const chess::GameState& g = ctx.game;
  const auto problem = [&problems](const std::string& text) { problems += text + "\n"; };
  if (g.current < 0 || g.current > kLastEntry) problem("current move index out of range");
  const uint8_t side = (g.current % 2) ? chess::kBlack : chess::kWhite;
  if (g.side != side) problem("side flag does not match the current move index");
  // The upper limit keeps the pane's last row, entries first_shown + 12 and + 13, inside the list.
  if (st.first_shown < 0 || st.first_shown % 2 != 0 || st.first_shown > kLastEntry + 1 - 2 * kPaneRows)
    problem("first shown index not an even index of a full pane");
  if (st.hilite_row < 0 || st.hilite_row >= kPaneRows) problem("highlight row outside the pane");
  if (g.current < st.first_shown) problem("current entry above the pane");
  // For example, first_shown 4 and current 9 belong on row 2.
  if ((g.current - st.first_shown) / 2 != st.hilite_row)
    problem("current entry not on the highlight row");
  return problems;
}

}  // namespace kly::ui
