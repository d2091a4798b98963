// The move-list screen, where the user works while a database is open: the line being played as
// numbered rows of a White and a Black move in the upper pane, a highlight bar on the current
// entry, the board showing the position after it and its note below. Keys step through the line,
// play new moves at its end and replace the current move (both through the alternates screen),
// show the current move taken back, edit its note, switch the notation and turn the board.
//
// The pane shows 7 rows. With first_shown 0 row 0 carries the heading and rows 1-6 moves 1-6;
// otherwise row i shows the entries first_shown + 2i (White) and + 2i + 1 (Black). The current
// entry always stands on hilite_row, in the left column when the side flag is White.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chess/move_record.h"
#include "ui/ui_context.h"

namespace kly::movedb {
class Database;
}

namespace kly::ui {

// The screen's own state; the current move index and side flag live in the game state.
struct MoveListState {
  int first_shown = 0;   // even, the White entry on row 0 (0: row 0 is the heading)
  int hilite_row = 0;    // pane row of the current entry, 0-6
  bool taken_back = false;  // the board shows the position before the current move
  uint16_t pending = 0;     // a key the screen queued for itself, 0 for none
  // The stored paths into the position the last find (Alt-F) reached, and the one shown.
  std::vector<std::vector<chess::MoveRecord>> paths;
  size_t path = 0;
};

// The last entry the screen steps to.
inline constexpr int kLastEntry = chess::kMoveListSize - 1;

// The two help lines of F1.
extern const char* const kListHelpLines[2];

// True when the entry is a declared result (its flag word has a result code); nothing follows it.
bool is_result_entry(const chess::MoveRecord& rec);

// Runs until Esc, from entry 0 with the bar under White's heading.
void MOVELIST(UiContext& ctx, movedb::Database& db);

// Starts the screen: entry 0, side White, heading on row 0, the pane drawn with its bar.
void start_move_list(UiContext& ctx, MoveListState& st);
// Acts on one key. Returns false for Esc (after showing a taken-back move made again).
bool move_list_key(UiContext& ctx, movedb::Database& db, MoveListState& st, uint16_t key);

void SHOWMOVES(UiContext& ctx, const MoveListState& st);
void STEPBACK(UiContext& ctx, movedb::Database& db, MoveListState& st);
void STEPFWD(UiContext& ctx, movedb::Database& db, MoveListState& st);
void UNTOGGLE(UiContext& ctx, MoveListState& st);
void SHOWNOTE(UiContext& ctx, movedb::Database& db);
void LISTHELP(UiContext& ctx);

// Checks that the current entry, the side flag, the first shown index and the highlight row
// agree; returns the problems found, one per line, or an empty string.
std::string move_list_ok(const UiContext& ctx, const MoveListState& st);

}  // namespace kly::ui
