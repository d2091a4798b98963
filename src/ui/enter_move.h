// Move entry at the bottom of the screen: "Enter Move : " on row 23, the typed text read with the
// line editor, refusals in light red on rows 18-19 of the lower pane ("... is not a valid" and
// "... is an ambiguous"), the promotion question on rows 22-23, and the filled move record for
// the caller. The board must show the position before the move and the side flag be the mover.
#pragma once

#include "chess/move_record.h"
#include "notation/workspace.h"
#include "ui/ui_context.h"

namespace kly::ui {

// Asks for a move until one text is accepted or Esc is pressed at the prompt. Returns 1 with
// every field of rec set (stored 1), or 0 on Esc (rec untouched). A text neither parser reads
// brings the prompt back silently, as does one shorter than two characters. The promotion
// question takes only Q, R, B or N; it is left without a piece only when the keyboard has
// closed, and then nothing is entered (0). The workspace keeps the last parse afterwards.
int ENTERMOVE(UiContext& ctx, notation::Workspace& ws, chess::MoveRecord& rec);
int ENTERMOVE(UiContext& ctx, chess::MoveRecord& rec);

// The prompt and the line editor: fills ws from the typed text. 1 on Esc, 0 when a text of at
// least two characters was typed.
int READMOVE(UiContext& ctx, notation::Workspace& ws);

}  // namespace kly::ui
