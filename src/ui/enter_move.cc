/*
 * Reads a move from the keyboard or the board for the caller's game. READMOVE shows the prompt and
 * runs the line editor, where a piece moved on the board enters its move text, then loads the text
 * into the workspace. ENTERMOVE parses that text against the game and redraws a refusal for
 * invalid or ambiguous text, then asks again. It asks for a promotion piece when the filled record
 * needs one, and only then hands the record back.
 */
#include "ui/enter_move.h"

#include <string>

#include "notation/move_entry.h"
#include "notation/squares_to_text.h"
#include "platform/pc/bios_keyboard.h"
#include "ui/board_pick.h"
#include "ui/line_editor.h"
#include "ui/screen.h"

namespace kly::ui {

namespace {

constexpr int kPromptRow = 23, kPromptColumn = 4, kFieldColumn = 17, kFieldWidth = 10;
constexpr int kRefusalRow = 18, kRefusalColumn = 50;
constexpr int kQuestionColumn = 40;

// The two refusal formats are padded to the same length, so either one fully covers the other when
// it is left on the row.
void show_refusal(UiContext& ctx, const char* first_line, const char* move_text) {
  SETCURSOR(ctx, kRefusalRow, kRefusalColumn);
  PRINTCLR(ctx, kColourError, first_line, move_text);
  SETCURSOR(ctx, kRefusalRow + 1, kRefusalColumn);
  PRINTCLR(ctx, kColourError, "move, please re-enter");
}

// The promotion question, repeated until Q, R, B or N stands first in the answer. 0 only when the
// keyboard has closed and no answer can come.
uint32_t ask_promotion(UiContext& ctx, const notation::Workspace& ws) {
  const uint8_t colour = ctx.settings.messages;
  for (;;) {
    CLRMSGS(ctx);
    SETCURSOR(ctx, 22, 0);
    PRINTCLR(ctx, colour, "%s", ws.move);
    SETCURSOR(ctx, 23, 0);
    PRINTCLR(ctx, colour, "pawn promotes - enter piece (Q,R,B,N) : ");
    std::string answer = " ";
    EDITLINE(ctx, "", answer, 23, kQuestionColumn, kFieldWidth);
    // A zero flag means no piece letter was read, so the question is asked again unless the
    // keyboard has closed.
    if (uint32_t flag = notation::promotion_flag(answer.c_str())) return flag;
    if (ctx.pc.keyboard.closing()) return 0;
  }
}

}  // namespace

// The board answers the mouse at the prompt: a piece moved there enters its move's text.
int READMOVE(UiContext& ctx, notation::Workspace& ws) {
  BoardPick pick;
  // A completed board move becomes move text; an empty text is passed on as no text.
  const LineMouse on_board = [&ctx, &pick](const platform::MouseEvent& ev) {
    std::optional<std::string> text;
    if (const std::optional<SquarePair> move = pick.event(ctx, ev)) {
      std::string t = notation::square_move_text(ctx.game, move->from, move->to);
      if (!t.empty()) text = t;
    }
    return text;
  };
  for (;;) {
    CLRMSGS(ctx);
    SETCURSOR(ctx, kPromptRow, kPromptColumn);
    PRINTCLR(ctx, ctx.settings.messages, "Enter Move : ");
    std::string typed(kFieldWidth, ' ');
    uint16_t ending = EDITLINE(ctx, "", typed, kPromptRow, kFieldColumn, kFieldWidth, on_board);
    // The pick is dropped whatever ended the edit, Esc included.
    pick.drop(ctx);
    notation::set_typed_text(ws, typed.c_str());
    if (ending == platform::key::kEsc) return 1;
    // Only a text of two or more characters leaves the loop; a shorter one redraws the prompt.
    if (typed.size() >= 2) return 0;
  }
}


int ENTERMOVE(UiContext& ctx, notation::Workspace& ws, chess::MoveRecord& rec) {
  const chess::GameState& g = ctx.game;
  for (;;) {
    if (READMOVE(ctx, ws) == 1) return 0;
    switch (notation::read_move_text(g, ws)) {
      case notation::EntryVerdict::kUnreadable:
        // Text neither parser reads brings the prompt back without a message.
        continue;
      case notation::EntryVerdict::kNotValid:
        show_refusal(ctx, "%s is not a valid    ", ws.move);
        continue;
      case notation::EntryVerdict::kAmbiguous:
        show_refusal(ctx, "%s is an ambiguous   ", ws.move);
        continue;
      case notation::EntryVerdict::kAccepted:
        break;
    }
    // The record is filled on a copy, so leaving the promotion question on a closed keyboard
    // returns 0 with rec untouched.
    chess::MoveRecord filled = rec;
    // A true result here is what triggers the promotion question.
    if (notation::fill_move_record(g, ws, filled)) {
      uint32_t promotion = ask_promotion(ctx, ws);
      if (promotion == 0) return 0;
      notation::add_promotion(filled, promotion);
    }
    rec = filled;
    return 1;
  }
}

// For callers that do not need the parse afterwards: the workspace is local and dropped.
int ENTERMOVE(UiContext& ctx, chess::MoveRecord& rec) {
  notation::Workspace ws;
  return ENTERMOVE(ctx, ws, rec);
}

}  // namespace kly::ui
