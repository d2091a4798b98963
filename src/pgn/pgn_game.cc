#include "pgn/pgn_game.h"

namespace kly::pgn {

const std::string* PgnGame::tag(const std::string& name) const {
  for (const auto& t : tags)
    if (t.first == name) return &t.second;
  return nullptr;
}

namespace {

bool is_castling(const std::string& t) {
  return t == "O-O" || t == "O-O-O" || t == "0-0" || t == "0-0-0";
}

// The first move of the line or its variations (depth first) that is not castling.
const PgnMove* first_plain_move(const PgnLine& line) {
  for (const PgnMove& m : line.moves) {
    if (!is_castling(m.text)) return &m;
    for (const PgnLine& v : m.variations)
      if (const PgnMove* f = first_plain_move(v)) return f;
  }
  return nullptr;
}

}  // namespace

Notation game_notation(const PgnGame& game) {
  const PgnMove* m = first_plain_move(game.main);
  if (m == nullptr) return Notation::kAlgebraic;
  const std::string& t = m->text;
  if (t.find('-') != std::string::npos) return Notation::kDescriptive;
  for (char c : t)
    if (c >= 'a' && c <= 'h') return Notation::kAlgebraic;
  return Notation::kDescriptive;
}

}  // namespace kly::pgn
