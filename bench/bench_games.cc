// What keeping games costs at import, and what finding them costs afterwards. G generated games
// (default 18,000; 1,000 with KLY_BENCH_QUICK=1) of random legal moves from the start position,
// 60 to 100 plies each, the first moves chosen among few so that openings repeat, with the Seven
// Tag Roster and two more tags, written as a game file and imported into a new notebook twice:
// without and with the games kept (CPU seconds of each and their ratio). Then the bytes the games
// files take per game, the time to build the position index of the kept games (every game
// replayed once) and the time of the counts and games list for the start position and for a
// position ten moves deep, once the index is built. Run at two sizes, the growth gives what a
// million games would cost (docs/formats.md).
//
//   bench_games [G]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "chess/full_rules.h"
#include "engine/engine.h"
#include "exchange/db_session.h"
#include "exchange/games_list.h"
#include "exchange/importer.h"
#include "movedb/error_boundary.h"
#include "movedb/games_positions.h"
#include "pgn/pgn_writer.h"

using namespace kly;
using Clock = std::chrono::steady_clock;

namespace {

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

std::string generate(int count, std::vector<chess::Move>& deep_line) {
  std::mt19937 rng(24);
  const char* results[] = {"1-0", "0-1", "1/2-1/2", "1-0", "0-1"};
  const char* names[] = {"Carlsen, Magnus", "Nakamura, Hikaru", "Caruana, Fabiano",
                         "Ding, Liren",     "Firouzja, Alireza", "Giri, Anish"};
  std::string text;
  for (int g = 0; g < count; ++g) {
    chess::Position pos = chess::start_position();
    pgn::MoveTextWriter out;
    const int plies = 60 + static_cast<int>(rng() % 41);
    std::vector<chess::Move> line;
    for (int ply = 0; ply < plies; ++ply) {
      const std::vector<chess::Move> moves = chess::legal_moves(pos);
      if (moves.empty()) break;
      const size_t pick = ply < 20 && rng() % 4 != 0 ? rng() % std::min<size_t>(2, moves.size())
                                                     : rng() % moves.size();
      out.move(ply, chess::san_text(pos, moves[pick]));
      line.push_back(moves[pick]);
      chess::play(pos, moves[pick]);
    }
    if (g == 0) deep_line.assign(line.begin(), line.begin() + std::min<size_t>(20, line.size()));
    const char* result = results[rng() % 5];
    text += pgn::tag_line("Event", "Bench Open " + std::to_string(g % 50)) +
            pgn::tag_line("Site", "Online") +
            pgn::tag_line("Date", "2024.01." + std::to_string(10 + g % 20)) +
            pgn::tag_line("Round", std::to_string(g % 9 + 1)) +
            pgn::tag_line("White", names[rng() % 6]) + pgn::tag_line("Black", names[rng() % 6]) +
            pgn::tag_line("Result", result) +
            pgn::tag_line("WhiteElo", std::to_string(2600 + rng() % 200)) +
            pgn::tag_line("BlackElo", std::to_string(2600 + rng() % 200)) + "\n" +
            out.finish(result) + "\n";
  }
  return text;
}

double import_cpu(const std::string& name, const std::string& text, bool keep) {
  engine::Engine engine;
  exchange::DbSession session(engine);
  std::string error;
  if (!session.open(name, true, error) || (keep && !session.open_games(true, error))) {
    std::fprintf(stderr, "bench_games: %s\n", error.c_str());
    std::exit(1);
  }
  std::FILE* report = std::fopen("/dev/null", "w");
  exchange::Importer importer(session.db(), report);
  if (keep) importer.keep_games(session.games());
  const double start = cpu_seconds();
  if (!importer.import_text("bench.pgn", text, error) || !session.close(error)) {
    std::fprintf(stderr, "bench_games: %s\n", error.c_str());
    std::exit(1);
  }
  const double used = cpu_seconds() - start;
  std::fclose(report);
  return used;
}

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = std::getenv("KLY_BENCH_QUICK") != nullptr;
  const int count = argc > 1 ? std::atoi(argv[1]) : quick ? 1000 : 18000;
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kly-bench-games-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  std::vector<chess::Move> deep;
  const std::string text = generate(count, deep);
  std::printf("bench games: %d games, %.1f MB of game text\n", count, static_cast<double>(text.size()) / 1e6);
  const double without = import_cpu("PLAIN", text, false);
  const double with = import_cpu("KEPT", text, true);
  std::printf("bench import without games: %.2f s CPU\n", without);
  std::printf("bench import keeping games: %.2f s CPU\n", with);
  std::printf("ratio import keeping games / without: %.2f\n", with / without);
  const double bytes = static_cast<double>(fs::file_size("KEPT.GMS") + fs::file_size("KEPT.GMX") +
                                           fs::file_size("KEPT.GML"));
  std::printf("bench games files: %.0f bytes (GMS %ju, GMX %ju, GML %ju), %.0f bytes per game\n",
              bytes, static_cast<uintmax_t>(fs::file_size("KEPT.GMS")),
              static_cast<uintmax_t>(fs::file_size("KEPT.GMX")),
              static_cast<uintmax_t>(fs::file_size("KEPT.GML")), bytes / count);

  engine::Engine engine;
  exchange::DbSession session(engine);
  std::string error;
  if (!session.open_copy("KEPT", error) || !session.open_games(false, error) ||
      session.games() == nullptr) {
    std::fprintf(stderr, "bench_games: %s\n", error.c_str());
    return 1;
  }
  movedb::GamesPositions index;
  Clock::time_point t = Clock::now();
  movedb::guarded(session.db(), [&] { index.build(*session.games()); }, nullptr);
  std::printf("bench position index build: %.0f ms, %zu positions, %.1f MB in memory\n",
              ms_since(t), index.positions(), static_cast<double>(index.positions() * 16) / 1e6);
  chess::Position deep_pos = chess::start_position();
  for (const chess::Move& m : deep) chess::play(deep_pos, m);
  for (const auto& asked :
       {std::pair{"start position", chess::start_position()}, std::pair{"10 moves deep", deep_pos}}) {
    exchange::GamesListing listing;
    const chess::Position pos = asked.second;
    t = Clock::now();
    movedb::guarded(session.db(), [&] { listing = exchange::list_games(*session.games(), index, pos); },
                    nullptr);
    std::printf("bench counts and games list, %s: %.2f ms (%d games, %zu next moves)\n", asked.first,
                ms_since(t), listing.found.total.games, listing.found.moves.size());
  }
  session.close(error);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return 0;
}
