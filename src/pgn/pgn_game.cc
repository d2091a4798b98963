/*
 * Finds a tag's value by name; the first matching tag wins.
 */
#include "pgn/pgn_game.h"

namespace kly::pgn {

const std::string* PgnGame::tag(const std::string& name) const {
  for (const auto& t : tags)
    if (t.first == name) return &t.second;
  return nullptr;
}

}  // namespace kly::pgn
