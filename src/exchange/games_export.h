// The kept games written back as a game file: each game's tags in their order, its main line in
// standard algebraic notation and its termination marker, in the order the games were kept. With
// the notebook given, each move that has a note in the tree gets it as a comment after it. A game
// whose text in the games files is damaged is left out and named.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "movedb/database.h"
#include "movedb/games_files.h"

namespace kly::exchange {

struct GamesExportStats {
  long games = 0;
  long moves = 0;
  long notes = 0;
  std::vector<std::string> damaged;  // "game 12: ..." for each game left out
};

// Writes every kept game through out. notes_from: the notebook whose notes become comments, or
// null. Engine errors go to the caller's error frame.
void export_games(movedb::GamesFiles& games, movedb::Database* notes_from, GamesExportStats& stats,
                  const std::function<void(std::string_view)>& out);

// One game's text (tags, a blank line, the move text).
std::string game_text(const movedb::KeptGame& game, movedb::Database* notes_from,
                      GamesExportStats& stats);

}  // namespace kly::exchange
