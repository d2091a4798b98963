// The kly-pgn commands over the games a notebook keeps: export --games (the kept games as a game
// file) and games (the kept games through a position, with counts per next move). Each takes the
// arguments after its name and returns the exit status: 0 done, 1 a database or file problem
// (games: also no kept game through the position), 2 bad usage.
#pragma once

#include <string>
#include <vector>

#include "app/pgn_book_commands.h"

namespace kly::app {

int run_export_games(engine::Engine& engine, const std::vector<std::string>& operands,
                     const ToolOptions& options);
int run_games(engine::Engine& engine, const std::vector<std::string>& operands,
              const ToolOptions& options);

}  // namespace kly::app
