// The alternate-moves screen: every move stored for the position on the board and the side to
// move, in two columns of the upper pane, 12 at a time (Down on the last of a page shows the next
// page, Up on the first the page before), each shown made on the board with its note below as it
// is selected. The user steps through them, types a new one, deletes one, edits one's note, and
// ends by accepting one as the move of a move-list entry (Enter) or by leaving (Esc). When it opens
// the board shows the position before the move; while it runs the board shows the selected
// alternate made, or with "taken back" the position before it. Where two or more moves are
// stored, the main line (movedb/main_line.h) is marked; M selects it, P makes the selected move
// the main line, and with MAINLINE = FIRST in KLY.CFG the screen opens on it rather than on the
// first alternate.
#pragma once

#include "chess/move_record.h"
#include "ui/ui_context.h"

namespace kly::movedb {
class Database;
}

namespace kly::ui {

// How the move list opens the screen.
inline constexpr int kAltModeReplace = 0;  // Enter on a stored move: keep or replace it
inline constexpr int kAltModeAdd = 1;      // Down at the end of the line: add the next move

// What it returns.
inline constexpr int kAltKept = 1;      // the record keeps its move
inline constexpr int kAltReplaced = 2;  // the record holds the accepted move (or its own move made
                                        // again after browsing); the caller drops the rest of the line
inline constexpr int kAltNothing = 3;   // nothing accepted; the board shows the position before

// The two help lines of F1.
extern const char* const kAltHelpLines[2];
// The refusal of Alt-D on the only alternate, in light red at row 23.
inline constexpr const char* kOnlyAlternateText = "You cannot delete the only active Alternate Move!";

// REQUIRES: the board shows the position before the record's move; the side flag and the current
// move index are those of the record's move-list entry. In kAltModeReplace the record is stored.
// On 1 and 2 the board shows the record's move made and the lower pane the note of the alternate
// selected last; on 3 the board shows the position before the move.
int ALTMOVES(UiContext& ctx, movedb::Database& db, chess::MoveRecord& rec, int mode);

// The pane: the title row and the page of (up to) 12 alternates from alternate `first` (a
// multiple of 12) up to the first free one, in the notation shown. When more than 12 alternates
// are stored, the page mark "page/pages" (e.g. "2/3") stands at row 1, column 50. Alternate
// `main_line` (-1: none), when it is on the page, has the main line's mark "*" in the blank cell
// before its entry: column 55 in the left column, 67 in the right.
void SHOWALTS(UiContext& ctx, int first, int main_line = -1);
void ALTHELP(UiContext& ctx);

// Two records are the same move when their SRC texts and their DST texts are equal.
bool same_move(const chess::MoveRecord& a, const chess::MoveRecord& b);

}  // namespace kly::ui
