/*
 * Finds a kept game's tag by name, the first match winning, and turns a result string into White's
 * score.
 */
#include "movedb/kept_game.h"

namespace kly::movedb {

const std::string* KeptGame::tag(const std::string& name) const {
  for (const auto& t : tags)
    if (t.first == name) return &t.second;
  return nullptr;
}

int white_score(const std::string& result) {
  if (result == "1-0") return 2;
  if (result == "1/2-1/2") return 1;
  if (result == "0-1") return 0;
  // Any other text, "*" or an empty termination included, gives -1.
  return -1;
}

}  // namespace kly::movedb
