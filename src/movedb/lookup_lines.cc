#include "movedb/lookup_lines.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "chess/board.h"
#include "chess/full_rules.h"
#include "chess/retro_moves.h"
#include "movedb/branch.h"

namespace kly::movedb {

namespace {

// A stored move into a position, with the key of the position it is played from.
struct MoveInto {
  StoredRow row;
  std::string parent;
};

// The stored moves of a position with the key each leads to: one seek per position, kept.
class Seeks {
 public:
  explicit Seeks(Database& db) : db_(db) {}

  const std::vector<std::pair<StoredRow, std::string>>& moves_of(const std::string& key) {
    auto [it, fresh] = seen_.try_emplace(key);
    if (fresh) {
      for (const StoredRow& row : position_rows(db_, key, MoveOrder::kStored))
        if (!is_result_row(row.rec)) it->second.emplace_back(row, position_after(row.rec));
    }
    return it->second;
  }

 private:
  Database& db_;
  std::unordered_map<std::string, std::vector<std::pair<StoredRow, std::string>>> seen_;
};

}  // namespace

std::vector<std::vector<StoredRow>> stored_lines(Database& db,
                                                         const std::string& target) {
  const std::string start = position_key(chess::start_position().board, chess::kWhite);
  if (target == start) return {};

  // Every position that leads into the target without passing the start, with its stored moves
  // towards it: backwards, breadth first. A line never passes the start midway, so the start
  // is not walked back from.
  Seeks seeks(db);
  std::unordered_map<std::string, std::vector<MoveInto>> into;
  std::unordered_set<std::string> reached{target};
  std::deque<std::string> queue{target};
  while (!queue.empty()) {
    const std::string key = queue.front();
    queue.pop_front();
    if (key == start) continue;
    chess::Board board;
    chess::board_from_string(board, key.c_str());
    const uint8_t side = key[64] == 'B' ? chess::kBlack : chess::kWhite;
    const char mover = key[64] == 'B' ? 'W' : 'B';
    std::vector<MoveInto>& moves = into[key];
    for (const chess::Board& before : chess::retro_boards(board, side)) {
      const std::string parent = chess::board_string(before) + mover;
      for (const auto& [row, child] : seeks.moves_of(parent)) {
        if (child != key) continue;
        moves.push_back(MoveInto{row, parent});
        if (reached.insert(parent).second) queue.push_back(parent);
      }
    }
  }

  // Each position's distance from the start over the stored moves. A shortest way from the
  // start to a position that leads into the target passes only such positions, so the moves
  // found above are enough.
  std::unordered_map<std::string, std::vector<std::string>> children;
  for (const auto& [key, moves] : into)
    for (const MoveInto& m : moves) children[m.parent].push_back(key);
  std::unordered_map<std::string, int> distance{{start, 0}};
  std::deque<std::string> forward{start};
  while (!forward.empty()) {
    const std::string key = forward.front();
    forward.pop_front();
    auto it = children.find(key);
    if (it == children.end()) continue;
    const int next = distance[key] + 1;
    for (const std::string& child : it->second)
      if (distance.emplace(child, next).second) forward.push_back(child);
  }
  for (auto& [key, moves] : into) {
    std::erase_if(moves, [&](const MoveInto& m) { return !distance.count(m.parent); });
    std::stable_sort(moves.begin(), moves.end(), [&](const MoveInto& a, const MoveInto& b) {
      const int da = distance[a.parent], db_ = distance[b.parent];
      return da != db_ ? da < db_ : a.row.record < b.row.record;
    });
  }

  // Every line, walking back from the target, the moves from positions nearest the start first
  // so that the first line found is a shortest one.
  std::vector<std::vector<StoredRow>> found;
  std::vector<const StoredRow*> path;  // rows from the target back
  std::unordered_set<std::string> on_path;
  const std::function<void(const std::string&)> walk = [&](const std::string& key) {
    if (found.size() >= kLineSearchCap) return;
    if (key == start) {
      std::vector<StoredRow>& line = found.emplace_back();
      for (auto it = path.rbegin(); it != path.rend(); ++it) line.push_back(**it);
      return;
    }
    auto it = into.find(key);
    if (it == into.end()) return;
    on_path.insert(key);
    for (const MoveInto& m : it->second) {
      if (on_path.count(m.parent)) continue;
      path.push_back(&m.row);
      walk(m.parent);
      path.pop_back();
    }
    on_path.erase(key);
  };
  walk(target);
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.size() < b.size(); });
  return found;
}

}  // namespace kly::movedb
