// Convert: game files rewritten from one notation into the other without a database. Each game
// is read against the board as import reads it; tags, comments, annotation glyphs, variations
// and the result are kept, and every move is written anew: standard algebraic from the full
// rules, or descriptive from the program's own writer. A game that cannot be read is reported
// and left out.
#pragma once

#include <cstdio>
#include <string>

#include "pgn/game_replay.h"
#include "pgn/pgn_game.h"

namespace kly::pgn {

struct ConvertStats {
  long games = 0;
  long games_skipped = 0;
};

// The game written with its moves in the notation.
std::string write_game(const PgnGame& game, const ReadLine& read, Notation to);

// Converts every game of a file's text; skipped games are reported to report with `name`.
std::string convert_text(const std::string& name, const std::string& text, Notation to,
                         std::FILE* report, ConvertStats& stats);

}  // namespace kly::pgn
