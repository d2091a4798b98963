/*
 * Finds the rows that deleting a stored move would free, and frees them. branch_of walks
 * breadth-first from the position the move leads to, recording each position's stored rows and
 * where each row leads. It then marks as kept any position reached from outside the branch, plus
 * every position below a kept one. The rows of all unkept positions become the branch, with a
 * count of those carrying a note with text. delete_branch frees that list in reverse, so the
 * deepest rows go first.
 */
#include "movedb/branch.h"

#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "chess/board.h"
#include "chess/full_rules.h"
#include "chess/game_state.h"
#include "chess/make_move.h"
#include "chess/retro_moves.h"
#include "movedb/change_log.h"
#include "movedb/notes_store.h"
#include "movedb/stored_positions.h"

namespace kly::movedb {

namespace {

// MAKEMOVE needs a painter; this one draws nothing, so a move replayed here changes only the local
// GameState.
class NoPainter : public chess::SquarePainter {
 public:
  void draw_square(int, uint8_t) override {}
};

// A row's source position: the 64-character board followed by the side to move.
std::string key_of(const chess::MoveRecord& rec) { return std::string(rec.FRS, 64) + rec.TURN[0]; }

// Two rows are the same move when they start from one position and their first two source and
// destination characters match.
bool same_move(const chess::MoveRecord& a, const chess::MoveRecord& b) {
  return key_of(a) == key_of(b) && std::strncmp(a.SRC, b.SRC, 2) == 0 &&
         std::strncmp(a.DST, b.DST, 2) == 0;
}

}  // namespace

// MAKEMOVE is given a copy so the caller's record stays untouched. The key uses the side opposite
// the one that moved.
std::string position_after(const chess::MoveRecord& rec) {
  chess::MoveRecord list[2];
  chess::clear_record(list[0]);
  chess::clear_record(list[1]);
  chess::GameState g;
  chess::board_from_string(g.board, rec.FRS);
  g.side = rec.TURN[0] == 'B' ? chess::kBlack : chess::kWhite;
  g.moves = list;
  g.current = 2;
  chess::MoveRecord copy = rec;
  NoPainter painter;
  chess::MAKEMOVE(g, painter, copy);
  return position_key(g.board, g.side == chess::kWhite ? chess::kBlack : chess::kWhite);
}

Branch branch_of(Database& db, const chess::MoveRecord& move) {
  Branch branch;
  chess::MoveRecord first = move;
  find_move(db, move, first);  // its row as it stands, note number included
  branch.moves.push_back(first);
  // A result row leads to no position, so its branch is the row alone.
  if (!is_result_row(move)) {
    const std::string from = key_of(move);
    const std::string start = position_key(chess::start_position().board, chess::kWhite);

    // Every position below the move, each with its stored rows and where they lead.
    struct Below {
      std::vector<chess::MoveRecord> rows;
      std::vector<std::string> children;  // one per row; "" for a result entry
    };
    std::unordered_map<std::string, Below> below;
    std::vector<std::string> order;  // level by level
    std::deque<std::string> queue{position_after(move)};
    below[queue.front()];
    order.push_back(queue.front());
    // A position is queued only on first sight, so transpositions and cycles below the move are
    // walked once.
    while (!queue.empty()) {
      const std::string key = queue.front();
      queue.pop_front();
      for (const StoredRow& row : position_rows(db, key, MoveOrder::kStored)) {
        const std::string child = is_result_row(row.rec) ? "" : position_after(row.rec);
        Below& b = below[key];
        b.rows.push_back(row.rec);
        b.children.push_back(child);
        if (!child.empty() && !below.count(child)) {
          below[child];
          order.push_back(child);
          queue.push_back(child);
        }
      }
    }

    // The positions below that something outside reaches: the move's own position, the start,
    // and every one a stored move from outside (other than the move itself) leads to.
    std::deque<std::string> kept_queue;
    std::unordered_set<std::string> kept;
    const auto keep = [&](const std::string& key) {
      if (kept.insert(key).second) kept_queue.push_back(key);
    };
    for (const std::string& key : order) {
      // The move's own position and the start can appear below through a cycle; both stay whatever
      // leads into them.
      if (key == from || key == start) {
        keep(key);
        continue;
      }
      chess::Board board;
      chess::board_from_string(board, key.c_str());
      const uint8_t side = key[64] == 'B' ? chess::kBlack : chess::kWhite;
      // Example: in a key with 'B' to move, White made the last move, so each parent is keyed with
      // 'W'.
      const char mover = key[64] == 'B' ? 'W' : 'B';
      for (const chess::Board& before : chess::retro_boards(board, side)) {
        const std::string parent = chess::board_string(before) + mover;
        // A parent below the move lies inside the branch, so its moves do not count as entries
        // from outside.
        if (below.count(parent)) continue;
        bool enters = false;
        for (const StoredRow& row : position_rows(db, parent, MoveOrder::kStored)) {
          if (is_result_row(row.rec) || same_move(row.rec, move)) continue;
          if (position_after(row.rec) == key) enters = true;
        }
        if (enters) {
          keep(key);
          break;
        }
      }
    }
    // And every position below a kept one.
    while (!kept_queue.empty()) {
      const std::string key = kept_queue.front();
      kept_queue.pop_front();
      const Below& b = below[key];
      for (size_t i = 0; i < b.rows.size(); ++i) {
        // Skipping the chosen move stops a kept origin that sits below from keeping the branch's
        // own top.
        if (b.children[i].empty() || same_move(b.rows[i], move)) continue;
        if (below.count(b.children[i])) keep(b.children[i]);
      }
    }
    // Walking in level order yields the rows shallowest first, which delete_branch reverses.
    for (const std::string& key : order) {
      if (kept.count(key)) continue;
      for (const chess::MoveRecord& rec : below[key].rows) branch.moves.push_back(rec);
    }
  }
  for (const chess::MoveRecord& rec : branch.moves) {
    // A note number of "00000" means no note, so no load is tried.
    if (std::strncmp(rec.NOTENUM, "00000", 5) == 0) continue;
    Note note;
    if (LOADNOTE(db, rec, note) == 1 && !(note == Note{})) ++branch.notes;
  }
  return branch;
}

int delete_branch(Database& db, const Branch& branch) {
  // Freeing stops at the first failure; rows freed before it stay freed.
  for (auto it = branch.moves.rbegin(); it != branch.moves.rend(); ++it)
    if (free_move(db, *it) != 0) return -1;
  return 0;
}

}  // namespace kly::movedb
