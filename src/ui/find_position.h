// Finding a position from the move list (Alt-F): the user types a FEN, a line of moves in either
// notation ("e4 e5 Nf3", "1. P-K4 P-K4 2. N-KB3") or a game as a games file writes it (tags,
// comments, variations and results are passed over; its last position counts). When a stored
// path reaches the position, the move list becomes that path -- the line typed when all of it is
// stored, else the shortest stored path (movedb/lookup_lines.h) -- with the bar on its last move,
// and the other stored paths into it are listed in the note pane; Alt-N steps to the next of
// them. When none does, one line says so and, for a line of moves, offers to store it (an undoable
// change). Positions are matched by the notebook's own key: board and side to move.
#pragma once

#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/move_record.h"
#include "ui/move_list.h"
#include "ui/ui_context.h"

namespace kly::movedb {
class Database;
}

namespace kly::ui {

// What a find text names.
struct FindRequest {
  bool fen = false;                     // a FEN; otherwise a line of moves from the start
  chess::Board board;                   // the position named
  uint8_t side = chess::kWhite;         // its side to move
  std::vector<chess::MoveRecord> line;  // the moves typed (all ten fields), for a line
};

// Reads a find text. False with the reason in error (a FEN's fault, or the first move that is
// not a move of its position, with its number).
bool read_find_text(const std::string& text, FindRequest& request, std::string& error);

// The prompt of Alt-F, at row 23, column 0.
inline constexpr const char* kFindPrompt = "Find : ";

// Alt-F on the move list.
void find_key(UiContext& ctx, movedb::Database& db, MoveListState& st);
// Alt-N on the move list: the next of the stored paths the last find listed.
void next_path_key(UiContext& ctx, movedb::Database& db, MoveListState& st);

// The move list becomes the line from the start (at most 198 moves), the bar on its last move
// (on the Black heading for an empty line), the board after it.
void show_line(UiContext& ctx, movedb::Database& db, MoveListState& st,
               const std::vector<chess::MoveRecord>& line);

}  // namespace kly::ui
