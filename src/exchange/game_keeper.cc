#include "exchange/game_keeper.h"

namespace kly::exchange {

movedb::KeptGame kept_game_of(const pgn::PgnGame& game, const pgn::ReadLine& read) {
  movedb::KeptGame kept;
  kept.tags = game.tags;
  kept.termination = game.result;
  pgn::ReadPoint start;
  int first_ply = 0;
  std::string error;
  if (game.tag("FEN") != nullptr && pgn::game_start(game, start, first_ply, error)) {
    kept.set_up = true;
    kept.start = start.pos;
  }
  // The main line under the full rules, from the position its first move was read at (the same
  // as the start, but taken from the reading itself); it ends at a move the rules refuse, which
  // the reader never lets through.
  if (!read.moves.empty()) {
    if (kept.set_up) kept.start = read.moves.front().at.pos;
    chess::Position pos = kept.start;
    for (const pgn::ReadMove& m : read.moves) {
      if (!chess::is_legal(pos, m.move)) break;
      kept.moves.push_back(m.move);
      chess::play(pos, m.move);
    }
  }
  return kept;
}

}  // namespace kly::exchange
