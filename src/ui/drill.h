// The repertoire drill, opened with Alt-T on the move list: asks which side the player trains
// (W or B; Esc leaves) and quizzes the player on the notebook's lines below the position on the
// board. The program plays the other side's stored moves on the board and in the move list; at
// the player's turn it reads a move as "Enter Move :" does (either notation, or the mouse). The
// main line is the expected move; another stored move is taken and named a side line; anything
// else is wrong: the expected move is made with its squares framed and its note shown, and a key
// goes on from it. Each answer schedules the position's card in the training table (movedb/
// training_cards.h). A line ends where nothing is stored (or at a result entry) and the next
// starts at the root again; Esc at the prompt ends the session with a summary on the message rows.
// The rule the program's moves are chosen by is in docs/training.md.
#pragma once

#include <cstdint>
#include <string>

#include "ui/move_list.h"
#include "ui/ui_context.h"

namespace kly::movedb {
class Database;
}

namespace kly::ui {

// The question, on row 23.
inline constexpr const char* kTrainSideQuestion = "Train which side (W/B) ? ";

struct DrillSummary {
  int asked = 0;        // moves asked
  int right = 0;        // answered with the expected move
  int due_now = 0;      // cards due today or earlier once the session ended
  int32_t next_due = 0;  // the first due date after today among the cards, 0 when none
};

// The summary's two lines, as shown on rows 23 and 24.
std::string summary_line(const DrillSummary& s, int row);

// Alt-T: runs a session from the move list's current entry. On return the move list shows the
// line the drill stopped in, its bar on the current entry, and the summary stands on the message
// rows (nothing when the question was left with Esc).
void train_from_move_list(UiContext& ctx, movedb::Database& db, MoveListState& st);

}  // namespace kly::ui
