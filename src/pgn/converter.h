// Convert: game files rewritten from one notation into the other without a database. Each game
// is read against the board as import reads it, from the initial position or its FEN tag's;
// tags, comments, annotation glyphs, variations and the result are kept, and every move is
// written anew: standard algebraic from the full rules, or descriptive from the program's own
// writer, read back to make sure it names the move (else algebraic with kFallbackMark). A line
// that stops at a move that cannot be read is written up to that move and reported, then goes on
// with that move's variations; a game whose tags cannot be read is reported and left out. Text
// is written as UTF-8.
#pragma once

#include <cstdio>
#include <string>

#include "pgn/game_replay.h"
#include "pgn/pgn_game.h"

namespace kly::pgn {

struct ConvertStats {
  long games = 0;
  long games_skipped = 0;
  long lines_stopped = 0;  // lines written only up to a move that could not be read
  long fallbacks = 0;      // descriptive moves written in algebraic
  long resolved = 0;       // ambiguous moves read by the rest of their line
};

// The game written with its moves in the notation.
std::string write_game(const PgnGame& game, const ReadLine& read, Notation to, ConvertStats& stats);

// Converts every game of a file's text; skipped games and stopped lines are reported to report
// with `name`.
std::string convert_text(const std::string& name, const std::string& text, Notation to,
                         std::FILE* report, ConvertStats& stats);

}  // namespace kly::pgn
