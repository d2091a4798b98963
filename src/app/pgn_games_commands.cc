/*
 * Runs the two commands over a notebook's kept games. Each one checks its operands, opens a
 * private copy of the notebook and its games files through DbSession, and reads inside
 * movedb::guarded so that a database fault becomes one message. It closes the session before it
 * reports anything. Export streams game text into an OutputFile that is opened before the
 * notebook. games lists the kept games through one position and writes the listing to standard
 * output.
 */
#include "app/pgn_games_commands.h"

#include <cstdio>

#include "app/pgn_command_lines.h"
#include "app/pgn_files.h"
#include "chess/fen.h"
#include "exchange/db_session.h"
#include "exchange/games_export.h"
#include "exchange/games_list.h"
#include "exchange/lookup.h"
#include "movedb/error_boundary.h"

namespace kly::app {

namespace {

// Opens a private copy of the notebook and its games files; false with the exit status.
bool open_games(exchange::DbSession& session, const std::string& name, int& status) {
  std::string error;
  // The games files are opened only after the copy succeeded; failure turns either step's message
  // into the exit status.
  if (!session.open_copy(name, error) || !session.open_games(false, error)) {
    status = failure(error);
    return false;
  }
  return true;
}

}  // namespace

int run_export_games(engine::Engine& engine, const std::vector<std::string>& operands,
                     const ToolOptions& options) {
  if (operands.size() != 1) return usage_error("export: one notebook NAME");
  const std::string& name = operands[0];
  const std::string* output = option(options, "-o");
  std::string error;
  OutputFile out;
  // The output is opened before the notebook, so an unusable -o path fails before any database
  // work; with no -o the text goes to standard output.
  if (!out.open(output ? *output : "", error)) return failure(error);
  exchange::DbSession session(engine);
  int status = 0;
  if (!open_games(session, name, status)) return status;
  exchange::GamesExportStats stats;
  // A notebook without games files gives a null games(): nothing is exported, but the output is
  // still finished below.
  if (session.games() != nullptr) {
    movedb::DbError read_error;
    // With --notes the exporter also gets the notebook's database; without it, null.
    movedb::Database* notes = option(options, "--notes") ? &session.db() : nullptr;
    // A read fault makes guarded return false with read_error filled; out is then never finished,
    // so its destructor removes the unfinished new file and a named output stays as it was.
    if (!movedb::guarded(
            session.db(),
            [&] {
              exchange::export_games(*session.games(), notes, stats,
                                     [&out](std::string_view text) { out.write(text); });
            },
            &read_error))
      return failure("cannot read the games of " + name + ": " + movedb::describe(read_error));
  }
  // The session is closed before the output is finished, so a failing close also leaves the named
  // output file unreplaced.
  if (!session.close(error)) return failure(error);
  if (!out.finish(error)) return failure(error);
  std::fprintf(stderr, "kly-pgn: %ld games, %ld moves, %ld notes\n", stats.games, stats.moves,
               stats.notes);
  if (session.games() == nullptr && stats.games == 0)
    std::fprintf(stderr, "kly-pgn: %s keeps no games\n", name.c_str());
  for (const std::string& d : stats.damaged)
    std::fprintf(stderr, "kly-pgn: %s: left out, damaged: %s\n", name.c_str(), d.c_str());
  // Games left out as damaged still give a finished file, but the exit status is 1.
  return stats.damaged.empty() ? 0 : 1;
}

int run_games(engine::Engine& engine, const std::vector<std::string>& operands,
              const ToolOptions& options) {
  if (operands.size() != 1) return usage_error("games: one notebook NAME");
  const std::string& name = operands[0];
  const std::string* fen = option(options, "--fen");
  const std::string* moves = option(options, "--moves");
  // Exactly one of --fen and --moves must be given; both or neither is bad usage.
  if ((fen == nullptr) == (moves == nullptr))
    return usage_error("games: give the position by --fen or by --moves, one of them");
  chess::Position pos;
  std::vector<chess::MoveRecord> line;
  std::string error;
  // A position that cannot be read is a usage error (status 2), not a notebook failure.
  if (fen ? !chess::parse_fen(*fen, pos, error) : !exchange::position_of_line(*moves, pos, line, error))
    return usage_error("games: " + error);
  exchange::DbSession session(engine);
  int status = 0;
  if (!open_games(session, name, status)) return status;
  if (session.games() == nullptr) {
    // The close result is not checked here; the missing games are the failure reported.
    session.close(error);
    return failure(name + " keeps no games");
  }
  exchange::GamesListing listing;
  movedb::GamesPositions index;
  movedb::DbError read_error;
  if (!movedb::guarded(
          session.db(), [&] { listing = exchange::list_games(*session.games(), index, pos); },
          &read_error))
    return failure("cannot read the games of " + name + ": " + movedb::describe(read_error));
  if (!session.close(error)) return failure(error);
  // The text is built only after a successful close, so a close failure prints nothing.
  const std::string text = option(options, "--json") ? exchange::games_list_json(listing)
                                                     : exchange::games_list_text(listing);
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Status 1 when no kept game passes through the position, although the listing is still printed.
  return listing.found.total.games == 0 ? 1 : 0;
}

}  // namespace kly::app
