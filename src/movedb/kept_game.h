// A game as the notebook keeps it beside its tree: its tags in the order they were written, its
// termination marker, the position it starts from and its main line as played. The games files
// (games_files.h) store it; the import makes it from a game file's game and the export writes it
// back as one.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "chess/full_rules.h"

namespace kly::movedb {

struct KeptGame {
  std::vector<std::pair<std::string, std::string>> tags;  // name, value (UTF-8 as read)
  std::string termination;  // "1-0", "0-1", "1/2-1/2", "*", or "" when the game had none
  bool set_up = false;      // starts from `start` (a FEN tag), not the initial position
  chess::Position start = chess::start_position();
  std::vector<chess::Move> moves;  // the main line

  // The value of the first tag of that name, or null.
  const std::string* tag(const std::string& name) const;
};

// "1-0", "0-1", "1/2-1/2" and anything else (unknown) as the score of White: 2 (win), 1 (draw),
// 0 (loss), -1 (not a result).
int white_score(const std::string& result);

}  // namespace kly::movedb
