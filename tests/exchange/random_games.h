// Test games: random legal moves from the start, written as PGN with a comment on every few
// moves, the random choice favouring the first few moves so that positions repeat. The same
// shape and seed give the same text.
#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "chess/full_rules.h"
#include "pgn/move_writer.h"
#include "pgn/pgn_writer.h"

namespace kly::exchange::testing {

struct RandomGames {
  unsigned seed;
  int min_plies;       // each game has min_plies .. min_plies + extra_plies plies
  int extra_plies;
  int comment_every;   // a comment after every comment_every-th move
  const char* words;   // what each comment says after "game G ply P"
};

inline std::string generate_games(const RandomGames& shape, int count) {
  std::mt19937 rng(shape.seed);
  std::string text;
  for (int g = 0; g < count; ++g) {
    chess::Position pos = chess::start_position();
    pgn::MoveTextWriter out;
    const int plies = shape.min_plies + static_cast<int>(rng() % (shape.extra_plies + 1));
    for (int ply = 0; ply < plies; ++ply) {
      const std::vector<chess::Move> moves = chess::legal_moves(pos);
      if (moves.empty()) break;
      const size_t pick = rng() % 2 == 0 ? rng() % std::min<size_t>(3, moves.size())
                                         : rng() % moves.size();
      out.move(ply, chess::san_text(pos, moves[pick]));
      if (ply % shape.comment_every == shape.comment_every - 1)
        out.comment("game " + std::to_string(g) + " ply " + std::to_string(ply) + " " + shape.words);
      chess::play(pos, moves[pick]);
    }
    text += pgn::tag_line("Event", std::to_string(g)) + "\n" + out.finish("*") + "\n";
  }
  return text;
}

}  // namespace kly::exchange::testing
