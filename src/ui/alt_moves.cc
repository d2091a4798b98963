#include "ui/alt_moves.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/make_move.h"
#include "movedb/database.h"
#include "movedb/main_line.h"
#include "movedb/moves_store.h"
#include "notation/workspace.h"
#include "notation/write_alg.h"
#include "notation/write_desc.h"
#include "platform/pc/bios_keyboard.h"
#include "ui/board_picture.h"
#include "ui/analysis.h"
#include "ui/enter_move.h"
#include "ui/move_list.h"
#include "ui/note_editor.h"
#include "ui/screen.h"
#include "ui/branch_delete.h"
#include "ui/undo_keys.h"

namespace kly::ui {

const char* const kAltHelpLines[2] = {
    "< \x19 \x18 > step through list  <F10> rotate board                  ",
    "<CR> accept alternate      <SPACE> toggle move   <ESC> return to move list",
};

namespace {

namespace key = platform::key;

constexpr int kTitleColumn = 51;
constexpr int kListColumn = 56;  // left entries; right entries follow at 68
constexpr int kPageMarkColumn = 50;
// The main line's mark stands in the blank cell just before its entry (inside its bar).
constexpr int kMainMarkLeftColumn = kListColumn - 1;
constexpr int kMainMarkRightColumn = kHiliteRightColumn;
constexpr char kMainMark = '*';
constexpr int kRightColumn = 0x80;
constexpr int kPage = chess::kAlternatesPage;

// The screen's state for one call. The pane lists one page of 12 alternates, the one that holds
// the selection; `first` is the first alternate of the page shown.
struct AltState {
  int selection = 0;   // index into the alternates array
  int first = 0;       // a multiple of 12
  int column = 0;      // 0 left, kRightColumn right
  int row = 1;         // 1-6
  bool taken_back = false;  // the selected alternate is shown taken back
  bool help_shown = false;  // or a line of promote's: the message rows are cleared at the end
  int main_line = -1;       // the alternate that is the position's main line, -1 none marked
  int result = kAltNothing;
};

chess::MoveRecord& selected(UiContext& ctx, const AltState& st) {
  return ctx.game.alternates[st.selection];
}

void make(UiContext& ctx, chess::MoveRecord& rec) {
  BoardPainter painter(ctx);
  chess::MAKEMOVE(ctx.game, painter, rec);
}

void unmake(UiContext& ctx, const chess::MoveRecord& rec) {
  BoardPainter painter(ctx);
  chess::UNMAKEMOVE(ctx.game, painter, rec);
}

// Shows the selected alternate taken back, unless it already is.
void take_back_selected(UiContext& ctx, AltState& st) {
  if (!st.taken_back) unmake(ctx, selected(ctx, st));
  st.taken_back = false;
}

void ALTNOTE(UiContext& ctx, movedb::Database& db, const AltState& st) {
  chess::MoveRecord& alt = selected(ctx, st);
  if (alt.stored) {
    show_move_note(ctx, db, alt);
  } else {
    CLRLOWER(ctx);
  }
}

// The place of the selected alternate in the pane: alternate first + 2k on row k + 1 in the left
// column, first + 2k + 1 beside it.
void place_of(int selection, AltState& st) {
  st.selection = selection;
  const int in_page = selection % kPage;
  st.column = in_page % 2 ? kRightColumn : 0;
  st.row = in_page / 2 + 1;
}

// Shows the page that holds the selection: drawn when it is not the page shown, or always with
// redraw (the list changed).
void show_page(UiContext& ctx, AltState& st, bool redraw) {
  const int first = st.selection - st.selection % kPage;
  if (!redraw && first == st.first) return;
  st.first = first;
  SHOWALTS(ctx, first, st.main_line);
}

char letter_at(const chess::GameState& g, int square) {
  return square >= 0 && square < 120 ? chess::PIECECHR(g.board[square]) : ' ';
}

// A move typed into an alternate, completed while the board shows the position before it: the
// piece letters from the board, the notation that was not typed, and its row in the moves table.
void complete_typed(UiContext& ctx, movedb::Database& db, chess::MoveRecord& alt) {
  const char pm[2] = {letter_at(ctx.game, alt.src), '\0'};
  const char pc[2] = {letter_at(ctx.game, alt.dst), '\0'};
  std::memcpy(alt.PM, pm, sizeof pm);
  std::memcpy(alt.PC, pc, sizeof pc);
  notation::Workspace ws;  // the writers' buffers
  if (std::strcmp(alt.DN, "          ") == 0) notation::WRITEDESC(ctx.game, ws, alt);
  if (std::strcmp(alt.AN, "      ") == 0) notation::WRITEALG(ctx.game, ws, alt);
  if (movedb::ADDAMOVE(db, alt) == 0) record_change(ctx, {move_name(ctx, alt) + " stored", {alt}, {}, {}, {}});
  alt.stored = 1;
}

// The index of an earlier alternate that is the same move as alternate `at`, or -1.
int earlier_same_move(const UiContext& ctx, int at) {
  for (int k = 0; k < at; ++k) {
    const chess::MoveRecord& alt = ctx.game.alternates[k];
    if (alt.stored && same_move(alt, ctx.game.alternates[at])) return k;
  }
  return -1;
}

int count_alternates(const UiContext& ctx) {
  int n = 0;
  while (n < chess::kAlternatesSize && ctx.game.alternates[n].stored) ++n;
  return n;
}

// Up on the first alternate of a page shows the page before, with its last alternate selected.
void ALTUP(UiContext& ctx, movedb::Database& db, AltState& st) {
  if (st.selection == 0) return;
  HILITE(ctx, st.column, st.row);
  take_back_selected(ctx, st);
  place_of(st.selection - 1, st);
  show_page(ctx, st, false);
  make(ctx, selected(ctx, st));
  HILITE(ctx, st.column, st.row);
  ALTNOTE(ctx, db, st);
}

// Down on the last alternate of a page shows the next page; Down past the last alternate asks for
// a new one, which the pane then lists (on a page of its own when the last page was full).
void ALTDOWN(UiContext& ctx, movedb::Database& db, AltState& st) {
  if (st.selection >= chess::kAlternatesSize - 1) return;
  HILITE(ctx, st.column, st.row);
  take_back_selected(ctx, st);
  const int before = st.selection;
  place_of(before + 1, st);

  bool typed = false;
  bool stored_new = false;
  if (!selected(ctx, st).stored) typed = ENTERMOVE(ctx, selected(ctx, st)) == 1;
  if (!selected(ctx, st).stored) {
    place_of(before, st);
  } else if (typed) {
    const int same = earlier_same_move(ctx, st.selection);
    if (same >= 0) {
      // Typed again, the move keeps its one row (and its note): select it instead of storing it
      // a second time over its own row.
      selected(ctx, st).stored = 0;
      place_of(same, st);
    } else {
      complete_typed(ctx, db, selected(ctx, st));
      stored_new = true;
      // A new move may take a free row before the main line's and so become the main line.
      st.main_line = movedb::main_line_alternate(db, ctx.game, count_alternates(ctx));
    }
  }
  show_page(ctx, st, stored_new);
  make(ctx, selected(ctx, st));
  HILITE(ctx, st.column, st.row);
  ALTNOTE(ctx, db, st);
  CLRMSGS(ctx);
}

// The record kept its move, or was made again, in place of an alternate that is the same move:
// the note number that move's row now carries (given out while the alternate was selected) is the
// record's too.
void take_note_number(UiContext& ctx, chess::MoveRecord& rec) {
  for (int k = 0; k < count_alternates(ctx); ++k) {
    const chess::MoveRecord& alt = ctx.game.alternates[k];
    if (same_move(alt, rec)) std::memcpy(rec.NOTENUM, alt.NOTENUM, sizeof rec.NOTENUM);
  }
}

enum class KeyOutcome { kGoOn, kEnd, kRescan };

bool is_letter_key(uint16_t k, char letter) {
  const int ch = k & 0xFF;
  return ch == letter || ch == letter - 'A' + 'a';
}

// M: the main line selected, as Up or Down would reach it.
void select_main_line(UiContext& ctx, movedb::Database& db, AltState& st) {
  if (st.main_line < 0) return;
  while (st.selection > st.main_line) ALTUP(ctx, db, st);
  while (st.selection < st.main_line) ALTDOWN(ctx, db, st);
}

// P: the selected move made the main line of its position; one line on the message rows says
// what became of it.
void promote_selected(UiContext& ctx, movedb::Database& db, AltState& st) {
  if (st.main_line < 0) return;  // one move stored: it is the main line, and nothing is marked
  const chess::MoveRecord& alt = selected(ctx, st);
  const std::string shown = move_name(ctx, alt);
  std::string line;
  const chess::MoveRecord former = ctx.game.alternates[st.main_line];
  switch (movedb::promote_to_main_line(db, alt)) {
    case movedb::PromoteResult::kPromoted:
      record_change(ctx, {shown + " made the main line", {}, {}, {}, movedb::PromoteChange{alt, former}});
      st.main_line = st.selection;
      SHOWALTS(ctx, st.first, st.main_line);
      HILITE(ctx, st.column, st.row);
      line = shown + " is now the main line.";
      break;
    case movedb::PromoteResult::kAlreadyMain: line = shown + " is the main line already."; break;
    case movedb::PromoteResult::kNotAMove: line = "A result cannot be the main line."; break;
    case movedb::PromoteResult::kFailed: return;  // its error line was shown
  }
  CLRMSGS(ctx);
  SETCURSOR(ctx, 23, 0);
  PRINTCLR(ctx, ctx.settings.messages, "%s", line.c_str());
  st.help_shown = true;
}

KeyOutcome delete_selected(UiContext& ctx, movedb::Database& db, AltState& st) {
  if (st.selection == 0 && !ctx.game.alternates[1].stored) {
    SETCURSOR(ctx, 23, 0);
    PRINTCLR(ctx, kColourError, "%s", kOnlyAlternateText);
    return KeyOutcome::kGoOn;
  }
  take_back_selected(ctx, st);
  chess::MoveRecord gone = selected(ctx, st);
  movedb::find_move(db, gone, gone);  // its row as it stands, note number included
  if (movedb::DELALT(db, ctx.game, st.selection) == 0)
    record_change(ctx, {move_name(ctx, gone) + " deleted", {}, {gone}, {}, {}});
  return KeyOutcome::kRescan;
}

// Alt-B: the selected move and everything below it that no other stored path reaches, after the
// user agrees; refused on the only alternate as Alt-D is.
KeyOutcome delete_selected_branch(UiContext& ctx, movedb::Database& db, AltState& st) {
  if (st.selection == 0 && !ctx.game.alternates[1].stored) {
    SETCURSOR(ctx, 23, 0);
    PRINTCLR(ctx, kColourError, "%s", kOnlyAlternateText);
    return KeyOutcome::kGoOn;
  }
  std::optional<movedb::Branch> branch = confirm_branch(ctx, db, selected(ctx, st));
  if (!branch) return KeyOutcome::kGoOn;
  take_back_selected(ctx, st);
  delete_confirmed_branch(ctx, db, *branch);
  return KeyOutcome::kRescan;
}

KeyOutcome alt_key(UiContext& ctx, movedb::Database& db, chess::MoveRecord& rec, int mode,
                   AltState& st, uint16_t k) {
  chess::MoveRecord& alt = selected(ctx, st);
  switch (k) {
    case key::kEsc:
      if (mode == kAltModeAdd) {
        if (!st.taken_back) unmake(ctx, alt);
        st.result = kAltNothing;
      } else if (same_move(alt, rec)) {
        if (st.taken_back) make(ctx, rec);
        take_note_number(ctx, rec);
        st.result = kAltKept;
      } else {
        if (!st.taken_back) unmake(ctx, alt);
        make(ctx, rec);
        take_note_number(ctx, rec);
        ALTNOTE(ctx, db, st);
        st.result = kAltReplaced;
      }
      st.taken_back = false;
      return KeyOutcome::kEnd;
    case key::kEnter:
      if (st.taken_back) make(ctx, alt);
      if (mode == kAltModeReplace && same_move(alt, rec)) {
        take_note_number(ctx, rec);
        st.result = kAltKept;
      } else {
        rec = alt;
        rec.stored = 1;
        st.result = kAltReplaced;
      }
      st.taken_back = false;
      return KeyOutcome::kEnd;
    case key::kSpace:
      if (!st.taken_back) {
        unmake(ctx, alt);
      } else {
        make(ctx, alt);
      }
      st.taken_back = !st.taken_back;
      break;
    case key::kUp: ALTUP(ctx, db, st); break;
    case key::kDown: ALTDOWN(ctx, db, st); break;
    case key::kAltD: return delete_selected(ctx, db, st);
    case key::kAltB: return delete_selected_branch(ctx, db, st);
    case key::kF1:
      ALTHELP(ctx);
      st.help_shown = true;
      break;
    case key::kF8:
      EDITNOTE(ctx, db, alt);
      CLRMSGS(ctx);
      break;
    case key::kF9:
      ++ctx.settings.display_notation;
      if (ctx.settings.display_notation > kNotationAlgebraic)
        ctx.settings.display_notation = kNotationDescriptive;
      SHOWALTS(ctx, st.first, st.main_line);
      HILITE(ctx, st.column, st.row);
      break;
    case key::kF10:
      if (st.taken_back) {
        make(ctx, alt);
        st.taken_back = false;
      }
      ctx.orientation = ctx.orientation == 0 ? 1 : 0;
      DRAWBOARD(ctx, ctx.orientation);
      break;
    case key::kAltE: {
      // The board shows the line before the record's entry and the selected alternate, made
      // unless it is shown taken back.
      std::vector<const chess::MoveRecord*> made;
      for (int i = 2; i < ctx.game.current; ++i) made.push_back(&ctx.game.moves[i]);
      const bool shown_made = alt.stored && !st.taken_back;
      if (shown_made) made.push_back(&alt);
      const uint8_t other = ctx.game.side == chess::kWhite ? chess::kBlack : chess::kWhite;
      show_analysis(ctx, made, shown_made ? other : ctx.game.side);
      break;
    }
    default:
      if (is_letter_key(k, 'M')) select_main_line(ctx, db, st);
      if (is_letter_key(k, 'P')) promote_selected(ctx, db, st);
      break;
  }
  return KeyOutcome::kGoOn;
}

// A click on a stored alternate selects it as Up and Down would; a click on the selected one takes
// it as Enter does. The keys it stands for, none for a click elsewhere.
std::vector<uint16_t> click_keys(const UiContext& ctx, const AltState& st,
                                 const platform::MouseEvent& ev) {
  if (ev.kind != platform::MouseEvent::Kind::kPress || ev.button != 1) return {};
  if (ev.row() < 1 || ev.row() > kUpperLastRow || ev.col() < kListColumn) return {};
  // The pane shows the page that begins at alternate st.first.
  const int k = st.first + 2 * (ev.row() - 1) + (ev.col() >= kHiliteRightColumn ? 1 : 0);
  if (k >= count_alternates(ctx)) return {};
  if (k == st.selection) return {key::kEnter};
  return std::vector<uint16_t>(static_cast<size_t>(std::abs(k - st.selection)),
                               k < st.selection ? key::kUp : key::kDown);
}

}  // namespace

bool same_move(const chess::MoveRecord& a, const chess::MoveRecord& b) {
  return std::strcmp(a.SRC, b.SRC) == 0 && std::strcmp(a.DST, b.DST) == 0;
}

void SHOWALTS(UiContext& ctx, int first, int main_line) {
  const uint8_t colour = ctx.settings.alternate_moves;
  const bool descriptive = ctx.settings.display_notation == kNotationDescriptive;
  CLRUPPER(ctx);
  SETCURSOR(ctx, 0, kTitleColumn);
  PRINTCLR(ctx, colour, "Alternate Moves (#%d %s)", ctx.game.current / 2,
           ctx.game.side == chess::kWhite ? "White" : "Black");
  const int count = count_alternates(ctx);
  if (count > kPage) {
    SETCURSOR(ctx, 1, kPageMarkColumn);
    PRINTCLR(ctx, colour, "%d/%d", first / kPage + 1, (count + kPage - 1) / kPage);
  }
  for (int k = 0; k < kPage && first + k < chess::kAlternatesSize; ++k) {
    const chess::MoveRecord& alt = ctx.game.alternates[first + k];
    if (!alt.stored) break;
    // A result word has no algebraic text: it is shown by its word in both notations.
    const bool by_dn = descriptive || is_result_entry(alt);
    if (k % 2 == 0) {
      SETCURSOR(ctx, k / 2 + 1, kListColumn);
      if (by_dn) {
        PRINTCLR(ctx, colour, "%s  ", alt.DN);
      } else {
        PRINTCLR(ctx, colour, "%s      ", alt.AN);
      }
    } else if (by_dn) {
      PRINTCLR(ctx, colour, "%s", alt.DN);
    } else {
      PRINTCLR(ctx, colour, "%s    ", alt.AN);
    }
  }
  if (main_line >= first && main_line < first + kPage && ctx.game.alternates[main_line].stored) {
    const int k = main_line - first;
    SETCURSOR(ctx, k / 2 + 1, k % 2 ? kMainMarkRightColumn : kMainMarkLeftColumn);
    PRINTCLR(ctx, colour, "%c", kMainMark);
  }
}

void ALTHELP(UiContext& ctx) {
  CLRMSGS(ctx);
  for (int i = 0; i < 2; ++i) {
    SETCURSOR(ctx, 23 + i, 0);
    PRINTCLR(ctx, ctx.settings.messages, "%s", kAltHelpLines[i]);
  }
}

int ALTMOVES(UiContext& ctx, movedb::Database& db, chess::MoveRecord& rec, int mode) {
  AltState st;
  for (;;) {
    const int result = st.result;  // kept when the list is scanned again after Alt-D
    st = AltState{};
    st.result = result;
    CLRMSGS(ctx);
    CLRLOWER(ctx);
    movedb::SCANALTS(db, ctx.game);  // shows its own errors; the screen goes on with what it found
    chess::MoveRecord& first = ctx.game.alternates[0];

    if (mode == kAltModeAdd && count_alternates(ctx) == 1) {
      rec = first;
      rec.stored = 1;
      make(ctx, rec);
      ALTNOTE(ctx, db, st);
      return kAltReplaced;
    }
    if (!first.stored) {
      if (ENTERMOVE(ctx, first) != 1) {
        CLRMSGS(ctx);
        CLRLOWER(ctx);
        return kAltNothing;
      }
      complete_typed(ctx, db, first);
    }

    st.main_line = movedb::main_line_alternate(db, ctx.game, count_alternates(ctx));
    if (ctx.open_on_main_line && st.main_line > 0) {
      place_of(st.main_line, st);
      st.first = st.selection - st.selection % kPage;
    }
    SHOWALTS(ctx, st.first, st.main_line);
    HILITE(ctx, st.column, st.row);
    make(ctx, selected(ctx, st));
    ALTNOTE(ctx, db, st);

    KeyOutcome outcome = KeyOutcome::kGoOn;
    do {
      const Input in = wait_input(ctx);
      if (!in.is_mouse) {
        outcome = alt_key(ctx, db, rec, mode, st, in.key);
        continue;
      }
      for (uint16_t k : click_keys(ctx, st, in.mouse)) {
        if (outcome == KeyOutcome::kGoOn) outcome = alt_key(ctx, db, rec, mode, st, k);
      }
    } while (outcome == KeyOutcome::kGoOn);
    if (outcome == KeyOutcome::kRescan) continue;
    if (st.help_shown) CLRMSGS(ctx);
    return st.result;
  }
}

}  // namespace kly::ui
