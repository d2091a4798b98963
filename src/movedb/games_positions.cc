/*
 * Indexes every position of every kept game's main line. build() replays each readable game from
 * its start, adds one entry per position with the place of the next move, and sorts by key, id and
 * ply. games_through() binary-searches a position's key, then scores the games and next moves
 * found there.
 */
#include "movedb/games_positions.h"

#include <algorithm>
#include <map>

#include "chess/polyglot_keys.h"

namespace kly::movedb {

int Score::percent() const {
  const int scored = wins + draws + losses;
  if (scored == 0) return -1;
  // Rounds half up: 2 wins, 1 draw and 1 loss give (400 + 100 + 4) / 8 = 63, from 62.5.
  return (200 * wins + 100 * draws + scored) / (2 * scored);
}

void GamesPositions::build(GamesFiles& games) {
  entries_.clear();
  unreadable_ = 0;
  const uint32_t n = games.count();
  // Sized n + 1 so it can be indexed by id; an unreadable game keeps -1, no result.
  white_scores_.assign(n + 1, -1);
  KeptGame game;
  std::string problem;
  std::vector<uint16_t> places;
  for (uint32_t id = 1; id <= n; ++id) {
    if (!games.read(id, game, problem, &places) || places.size() != game.moves.size()) {
      ++unreadable_;
      continue;
    }
    const std::string* result = game.tag("Result");
    white_scores_[id] = static_cast<int8_t>(white_score(result ? *result : game.termination));
    chess::Position pos = game.start;
    // The final position gets kNoNext instead of a next move; plies stop at 0xFFFE so ply fits its
    // field.
    for (size_t ply = 0; ply <= game.moves.size() && ply <= 0xFFFE; ++ply) {
      const bool last = ply == game.moves.size();
      entries_.push_back(Entry{chess::polyglot_key(pos), id, static_cast<uint16_t>(ply),
                               last ? kNoNext : places[ply]});
      if (!last) chess::play(pos, game.moves[ply]);
    }
  }
  // Sorting by id, then ply, puts a game's passes through one position together, first pass first,
  // which the skip in games_through relies on.
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return a.key != b.key ? a.key < b.key : a.id != b.id ? a.id < b.id : a.ply < b.ply;
  });
  built_ = true;
  generation_ = games.generation();
  count_ = n;
}

PositionGames GamesPositions::games_through(const chess::Position& pos) const {
  PositionGames out;
  const uint64_t key = chess::polyglot_key(pos);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Entry& e, uint64_t k) { return e.key < k; });
  const bool white = pos.side == chess::kWhite;
  auto add = [&](Score& s, uint32_t id) {
    ++s.games;
    int w = white_scores_[id];
    if (w < 0) return;
    // Scores are stored for White; with Black to move they are turned round, so 2 becomes 0.
    if (!white) w = 2 - w;
    if (w == 2) ++s.wins;
    else if (w == 1) ++s.draws;
    else ++s.losses;
  };
  std::map<uint16_t, Score> by_place;
  for (; it != entries_.end() && it->key == key; ++it) {
    // A game through the position twice counts once, by its first pass.
    if (!out.ids.empty() && out.ids.back() == it->id) continue;
    out.ids.push_back(it->id);
    add(out.total, it->id);
    if (it->next == kNoNext) {
      ++out.ended_here;
    } else {
      add(by_place[it->next], it->id);
    }
  }
  if (by_place.empty()) return out;
  const std::vector<chess::Move> legal = chess::legal_moves(pos);
  // The map yields places in ascending order, that is, in legal-move order, and the stable sort
  // keeps that order among equal counts.
  for (const auto& [place, score] : by_place)
    if (place < legal.size()) out.moves.push_back(NextMoveCount{legal[place], score});
  std::stable_sort(out.moves.begin(), out.moves.end(),
                   [](const NextMoveCount& a, const NextMoveCount& b) {
                     return a.score.games > b.score.games;
                   });
  return out;
}

}  // namespace kly::movedb
