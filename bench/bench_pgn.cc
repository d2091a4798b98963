// Import speed of kly-pgn's import: G generated games (default 2,000) of random legal moves from
// the start position, 40 to 100 plies each, with a comment every tenth move and a variation
// every twentieth, written as a game file in standard notation and imported into a new
// database, committed once per game. Prints moves stored per second over the whole import
// (reading, checking against the full rules, both notations, storing, notes, commits), and the
// same with commits left to the close for comparison (what a commit per game costs). Then the
// export of the first database in standard notation, as moves written per second.
//
//   bench_pgn [G]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "engine/error.h"
#include "pgn/db_session.h"
#include "pgn/exporter.h"
#include "pgn/importer.h"
#include "pgn/pgn_writer.h"
#include "pgn/std_rules.h"

using namespace kly::pgn;
using Clock = std::chrono::steady_clock;

namespace {

std::string generate_games(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::string text;
  long plies_total = 0;
  for (int g = 0; g < count; ++g) {
    StdPosition pos = start_position();
    MoveTextWriter out;
    const int plies = 40 + static_cast<int>(rng() % 61);
    for (int ply = 0; ply < plies; ++ply) {
      std::vector<StdMove> moves = legal_moves(pos);
      if (moves.empty()) break;
      const StdMove m = moves[rng() % moves.size()];
      if (ply % 20 == 19 && moves.size() > 1) {
        StdMove alt = moves[rng() % moves.size()];
        if (!same_move(alt, m)) {
          out.move(ply, san_text(pos, m));
          out.open_variation();
          out.move(ply, san_text(pos, alt));
          out.close_variation();
          play(pos, m);
          ++plies_total;
          continue;
        }
      }
      out.move(ply, san_text(pos, m));
      if (ply % 10 == 9) out.comment("Generated comment number " + std::to_string(ply) + " of game " + std::to_string(g) + ".");
      play(pos, m);
      ++plies_total;
    }
    text += tag_line("Event", "Generated " + std::to_string(g));
    text += "\n" + out.finish("*") + "\n";
  }
  return text;
}

double export_rate(const char* name) {
  DbSession session;
  std::string error;
  if (!session.open(name, false, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  ExportStats stats;
  std::string text;
  const auto start = Clock::now();
  kly::engine::ErrorFrame frame(0);
  if (frame.run([&] { text = export_tree(session.db(), ExportOptions{}, name, stats); }) != 0) {
    std::fprintf(stderr, "export failed\n");
    std::exit(1);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::fprintf(stderr, "export: %ld moves, %ld transpositions, %zu bytes in %.2f s\n", stats.moves,
               stats.transpositions, text.size(), seconds);
  return static_cast<double>(stats.moves) / seconds;
}

double import_rate(const std::string& text, const char* name, bool per_game, long& stored) {
  DbSession session;
  std::string error;
  if (!session.open(name, true, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  Importer importer(session.db(), stderr);
  importer.set_commit_per_game(per_game);
  const auto start = Clock::now();
  if (!importer.import_text("generated.pgn", text, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  session.close(error);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  stored = importer.stats().moves_stored;
  std::fprintf(stderr, "%s: %ld games, %ld moves stored, %ld present, %ld notes in %.2f s\n", name,
               importer.stats().games, stored, importer.stats().moves_present,
               importer.stats().notes_written, seconds);
  return static_cast<double>(stored) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int games = argc > 1 ? std::atoi(argv[1]) : 2000;
  std::string pattern = (std::filesystem::temp_directory_path() / "kly-bench-pgn-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  std::filesystem::current_path(pattern);
  const std::string text = generate_games(games, 20261214);
  long stored = 0, stored_once = 0;
  const double per_game = import_rate(text, "PERGAME", true, stored);
  const double at_close = import_rate(text, "ATCLOSE", false, stored_once);
  const double exported = export_rate("PERGAME");
  std::filesystem::current_path("/");
  std::filesystem::remove_all(pattern);
  std::printf("bench pgn_import_moves_per_second: %.0f moves/s\n", per_game);
  std::printf("bench pgn_import_one_commit_moves_per_second: %.0f moves/s\n", at_close);
  std::printf("ratio pgn_import_commit_per_game: %.2f\n", per_game / at_close);
  std::printf("bench pgn_export_moves_per_second: %.0f moves/s\n", exported);
  return stored == stored_once ? 0 : 1;
}
