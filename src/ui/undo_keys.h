// Undo and redo on the move list: Alt-U undoes the newest change the user made in the open
// notebook this session (a move stored, an alternate or a branch deleted, a note written or
// changed, a move made the main line), Alt-R redoes the change undone last; the change log in the
// screens' context (movedb/change_log.h) keeps them and does the storing. The message rows say
// what was undone or redone. The line shown follows the notebook: a move of the line that an undo
// took away ends the line before it, the bar stepping back when it stood beyond.
#pragma once

#include <string>

#include "chess/move_record.h"
#include "movedb/change_log.h"
#include "ui/move_list.h"
#include "ui/ui_context.h"

namespace kly::movedb {
class Database;
}

namespace kly::ui {

// The move as the screens show it in the notation chosen (a result entry by its word), without
// trailing blanks.
std::string move_name(const UiContext& ctx, const chess::MoveRecord& rec);

// A change the user just made, for undo.
void record_change(UiContext& ctx, movedb::Change change);

// One line at row 23, column 0 in the messages colour, the message rows cleared before.
void show_message_line(UiContext& ctx, const std::string& line);

// Alt-U (redo false) and Alt-R (redo true) on the move list.
void undo_key(UiContext& ctx, movedb::Database& db, MoveListState& st, bool redo);

// Brings the line in step with the notebook after a change made elsewhere: entries take the note
// numbers their rows hold now, and the line ends before the first move no longer stored.
void follow_notebook(UiContext& ctx, movedb::Database& db, MoveListState& st);

}  // namespace kly::ui
