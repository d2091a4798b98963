// The lines into a position found the long way, as a reference for the walk back: every row of
// the notebook is read, each move made, the distance of every position from the start found
// by a walk forward over all of them, and the lines into a position enumerated from those maps
// (the moves from positions nearest the start first, then by record number; no position twice;
// at most the search cap; shortest first). Lines are given as the record numbers of their rows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "chess/full_rules.h"
#include "chess/make_move.h"
#include "movedb/lookup_lines.h"
#include "movedb/stored_positions.h"

namespace kly::exchange::testing {

class FullWalkLines {
 public:
  explicit FullWalkLines(movedb::Database& db) : rows_(movedb::every_row(db)) {
    child_.resize(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (movedb::is_result_row(rows_[i].rec)) continue;
      child_[i] = made(rows_[i].rec);
      moves_from_[parent_of(i)].push_back(i);
      moves_into_[child_[i]].push_back(i);
    }
    std::deque<std::string> queue{start_};
    distance_[start_] = 0;
    while (!queue.empty()) {
      const std::string key = queue.front();
      queue.pop_front();
      auto it = moves_from_.find(key);
      if (it == moves_from_.end()) continue;
      for (size_t i : it->second)
        if (distance_.emplace(child_[i], distance_[key] + 1).second) queue.push_back(child_[i]);
    }
    for (auto& [key, list] : moves_into_) {
      std::erase_if(list, [&](size_t i) { return !distance_.count(parent_of(i)); });
      std::stable_sort(list.begin(), list.end(), [&](size_t a, size_t b) {
        const int da = distance_[parent_of(a)], db_ = distance_[parent_of(b)];
        return da != db_ ? da < db_ : rows_[a].record < rows_[b].record;
      });
    }
  }

  std::vector<std::vector<uint32_t>> lines(const std::string& target) {
    std::vector<std::vector<uint32_t>> found;
    std::vector<uint32_t> path;
    std::unordered_map<std::string, bool> on_path;
    const std::function<void(const std::string&)> walk = [&](const std::string& key) {
      if (found.size() >= movedb::kLineSearchCap) return;
      if (key == start_) {
        found.emplace_back(path.rbegin(), path.rend());
        return;
      }
      auto it = moves_into_.find(key);
      if (it == moves_into_.end()) return;
      on_path[key] = true;
      for (size_t i : it->second) {
        if (on_path[parent_of(i)]) continue;
        path.push_back(rows_[i].record);
        walk(parent_of(i));
        path.pop_back();
      }
      on_path[key] = false;
    };
    if (target != start_) walk(target);
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.size() < b.size(); });
    return found;
  }

  // Every position the notebook's rows start from or lead to.
  std::vector<std::string> positions() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < rows_.size(); ++i) {
      out.push_back(parent_of(i));
      if (!child_[i].empty()) out.push_back(child_[i]);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

 private:
  class NoPainter : public chess::SquarePainter {
   public:
    void draw_square(int, uint8_t) override {}
  };

  static std::string made(const chess::MoveRecord& rec) {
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
    return movedb::position_key(g.board, g.side == chess::kWhite ? chess::kBlack : chess::kWhite);
  }

  std::string parent_of(size_t i) const {
    return std::string(rows_[i].rec.FRS, 64) + rows_[i].rec.TURN[0];
  }

  const std::string start_ = movedb::position_key(chess::start_position().board, chess::kWhite);
  std::vector<movedb::StoredRow> rows_;
  std::vector<std::string> child_;
  std::unordered_map<std::string, std::vector<size_t>> moves_from_, moves_into_;
  std::unordered_map<std::string, int> distance_;
};

}  // namespace kly::exchange::testing
