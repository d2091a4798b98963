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
  // The main line as read (the reader holds every move to the full rules; the packing stops at
  // a move they refuse all the same), from the position its first move was read at.
  if (!read.moves.empty()) {
    if (kept.set_up) kept.start = read.moves.front().at.pos;
    kept.moves.reserve(read.moves.size());
    for (const pgn::ReadMove& m : read.moves) kept.moves.push_back(m.move);
  }
  return kept;
}

}  // namespace kly::exchange
