// The game the notebook keeps of a game read from a game file: every tag in its order, the
// termination marker, the start position (a set-up game's, as its FEN tag was read) and the main
// line as far as it was read. The games files (movedb/games_files.h) store it.
#pragma once

#include "movedb/kept_game.h"
#include "pgn/game_replay.h"
#include "pgn/pgn_game.h"

namespace kly::exchange {

// REQUIRES: read is the main line pgn::read_game gave for game.
movedb::KeptGame kept_game_of(const pgn::PgnGame& game, const pgn::ReadLine& read);

}  // namespace kly::exchange
