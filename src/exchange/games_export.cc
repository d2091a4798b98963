/*
 * Turns kept games back into game-file text. game_text writes the tags in their stored order and a
 * blank line, then replays the main line from the game's start position, writing each move in
 * standard algebraic notation at its ply. With a notebook given, each move gets as a comment the
 * first note stored there for the same move text at that position. export_games walks the ids from
 * 1 to the count, lists damaged games in the stats and writes the rest through out, separated by
 * blank lines.
 */
#include "exchange/games_export.h"

#include <sstream>

#include "exchange/lookup.h"
#include "pgn/game_replay.h"
#include "pgn/pgn_writer.h"

namespace kly::exchange {

namespace {

// The ply of a game's first move: a set-up game's FEN gives its move number and side.
int first_ply_of(const movedb::KeptGame& game) {
  if (!game.set_up) return 0;
  int number = 1;
  if (const std::string* fen = game.tag("FEN")) {
    std::istringstream in(*fen);
    std::string field;
    // Reads past the first five FEN fields so that the next read is the fullmove number; a missing
    // number, or one outside 1 to 5000, falls back to 1.
    for (int i = 0; i < 5; ++i) in >> field;
    if (!(in >> number) || number < 1 || number > 5000) number = 1;
  }
  // Example: fullmove 12 with Black to move gives 2 * 11 + 1 = 23.
  return 2 * (number - 1) + (game.start.side == chess::kBlack ? 1 : 0);
}

}  // namespace

std::string game_text(const movedb::KeptGame& game, movedb::Database* notes_from,
                      GamesExportStats& stats) {
  std::string text;
  for (const auto& [name, value] : game.tags) text += pgn::tag_line(name, value);
  text += "\n";
  pgn::MoveTextWriter writer;
  chess::Position pos = game.start;
  int ply = first_ply_of(game);
  for (const chess::Move& m : game.moves) {
    const std::string san = chess::san_text(pos, m);
    writer.move(ply, san);
    if (notes_from != nullptr) {
      const LookupResult found = lookup_position(*notes_from, pos, {}, 0);
      for (const LookupMove& lm : found.moves) {
        if (lm.result || lm.algebraic != san || lm.note.empty()) continue;
        writer.comment(lm.note);
        ++stats.notes;
        break;
      }
    }
    chess::play(pos, m);
    ++ply;
    ++stats.moves;
  }
  text += writer.finish(game.termination);
  return text;
}

void export_games(movedb::GamesFiles& games, movedb::Database* notes_from, GamesExportStats& stats,
                  const std::function<void(std::string_view)>& out) {
  const uint32_t n = games.count();
  bool first = true;
  for (uint32_t id = 1; id <= n; ++id) {
    movedb::KeptGame game;
    std::string problem;
    if (!games.read(id, game, problem)) {
      stats.damaged.push_back(problem);
      continue;
    }
    if (!first) out("\n");
    first = false;
    out(game_text(game, notes_from, stats));
    ++stats.games;
  }
}

}  // namespace kly::exchange
