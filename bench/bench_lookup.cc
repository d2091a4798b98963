// Lookup of one position in a notebook of G generated games (KLY_BENCH_SIZES, default
// "2000,20000"; 200 with KLY_BENCH_QUICK=1), games of 40 to 100 plies from the start, the first
// ten plies among the first three legal moves so that openings are shared and transpose. Nine
// positions are looked up: plies 8, 16 and 30 of the first, middle and last game. Printed, in
// CPU milliseconds per lookup (median and worst of the nine, each the best of the repetitions):
//  - lookup_G_lines0: the position's moves only (--lines 0): one seek;
//  - lookup_G_lines5: with the first five lines into it, found backwards from it;
//  - lookup_G_full_walk: the lines found as before, by reading every row of the notebook and
//    making each move (the reference walk of the tests), for the first three positions; its
//    cost hardly depends on the position;
//  - lookup_G_in_place: what kly-pgn lookup does on a notebook no other program holds: the
//    notebook opened where it lies (open_to_read), the position's moves looked up (--lines 0),
//    closed again; CPU and wall time;
//  - lookup_G_open_copy: taking and opening the private copy of the notebook that kly-pgn
//    lookup reads when another program holds it, and removing it again (wall time too: it is
//    mostly file copying).
//
//   bench_lookup [FOLDER]     (with FOLDER, the notebooks are made and kept there)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "chess/full_rules.h"
#include "engine/engine.h"
#include "exchange/db_session.h"
#include "exchange/full_walk_lines.h"
#include "exchange/importer.h"
#include "exchange/lookup.h"
#include "pgn/move_writer.h"
#include "pgn/pgn_writer.h"

using namespace kly::exchange;
using namespace kly::pgn;
namespace chess = kly::chess;

kly::engine::Engine& program_engine() {
  static kly::engine::Engine engine;
  return engine;
}

namespace {

// The games' text; the moves of every game, in standard notation, in `lines`.
std::string generate_games(long count, unsigned seed, std::vector<std::vector<std::string>>& lines) {
  std::mt19937 rng(seed);
  std::string text;
  for (long g = 0; g < count; ++g) {
    chess::Position pos = chess::start_position();
    MoveTextWriter out;
    std::vector<std::string>& line = lines.emplace_back();
    const int plies = 40 + static_cast<int>(rng() % 61);
    for (int ply = 0; ply < plies; ++ply) {
      std::vector<chess::Move> moves = chess::legal_moves(pos);
      if (moves.empty()) break;
      const size_t pick = ply < 10 ? rng() % std::min<size_t>(3, moves.size()) : rng() % moves.size();
      const std::string san = chess::san_text(pos, moves[pick]);
      out.move(ply, san);
      line.push_back(san);
      chess::play(pos, moves[pick]);
    }
    text += tag_line("Event", "Generated " + std::to_string(g));
    text += "\n" + out.finish("*") + "\n";
  }
  return text;
}

[[noreturn]] void fail(const std::string& error) {
  std::fprintf(stderr, "bench_lookup: %s\n", error.c_str());
  std::exit(1);
}

void import_notebook(const std::string& text, const std::string& name) {
  DbSession session(program_engine());
  std::string error;
  Importer importer(session.db(), stderr);
  importer.set_commit_per_batch(false);
  if (!session.open(name, true, error) || !importer.import_text("generated.pgn", text, error) ||
      !session.close(error))
    fail(error);
}

struct Target {
  chess::Position pos;
  std::vector<chess::MoveRecord> line;
};

// Best CPU milliseconds of the repetitions of work.
template <typename Work>
double best_ms(Work&& work) {
  double best = 1e300;
  for (int rep = 0; rep < kly::bench::repetitions(); ++rep)
    best = std::min(best, kly::bench::measure(work).cpu * 1000);
  return best;
}

void print_ms(const std::string& name, std::vector<double> ms) {
  const kly::bench::Spread s = kly::bench::spread(std::move(ms));
  std::printf("bench %s: %.2f ms (median; min %.2f, max %.2f)\n", name.c_str(), s.median, s.min, s.max);
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = (std::filesystem::temp_directory_path() / "kly-bench-lookup-XXXXXX").string();
  const bool keep = argc > 1;
  if (keep) {
    folder = argv[1];
    std::filesystem::create_directories(folder);
  } else if (!mkdtemp(folder.data())) {
    return 1;
  }
  std::filesystem::current_path(folder);
  for (long games : kly::bench::sizes({2000, 20000}, 200)) {
    const std::string g = std::to_string(games);
    const std::string name = "LOOKUP" + g;
    std::vector<std::vector<std::string>> lines;
    const std::string text = generate_games(games, 20261214, lines);
    if (!DbSession(program_engine()).exists(name)) import_notebook(text, name);

    std::vector<Target> targets;
    for (size_t game : {size_t{0}, lines.size() / 2, lines.size() - 1}) {
      for (size_t plies : {8, 16, 30}) {
        std::string moves;
        for (size_t i = 0; i < std::min(plies, lines[game].size()); ++i) moves += lines[game][i] + " ";
        Target t;
        std::string error;
        if (!position_of_line(moves, t.pos, t.line, error)) fail(error);
        targets.push_back(t);
      }
    }

    DbSession session(program_engine());
    std::string error;
    if (!session.open(name, false, error)) fail(error);
    std::vector<double> lines0, lines5, full;
    long found = 0;
    for (const Target& t : targets) {
      lines0.push_back(best_ms([&] { lookup_position(session.db(), t.pos, t.line, 0); }));
      lines5.push_back(best_ms([&] { found += static_cast<long>(lookup_position(session.db(), t.pos, t.line, 5).lines.size()); }));
    }
    for (size_t i = 0; i < 3; ++i) {
      const Target& t = targets[i];
      full.push_back(kly::bench::measure([&] {
                       lookup_position(session.db(), t.pos, t.line, 0);
                       testing::FullWalkLines walk(session.db());
                       walk.lines(kly::movedb::position_key(t.pos.board, t.pos.side));
                     }).cpu * 1000);
    }
    if (!session.close(error)) fail(error);

    std::vector<double> place_cpu, place_wall;
    for (int rep = 0; rep < kly::bench::repetitions(); ++rep) {
      const kly::bench::Sample s = kly::bench::measure([&] {
        DbSession reader(program_engine());
        if (!reader.open_to_read(name, error)) fail(error);
        if (!reader.reads_in_place()) fail(name + " was not read in place");
        lookup_position(reader.db(), targets[rep % targets.size()].pos,
                        targets[rep % targets.size()].line, 0);
        if (!reader.close(error)) fail(error);
      });
      place_cpu.push_back(s.cpu * 1000);
      place_wall.push_back(s.wall * 1000);
    }
    std::vector<double> copy_cpu, copy_wall;
    for (int rep = 0; rep < kly::bench::repetitions(); ++rep) {
      const kly::bench::Sample s = kly::bench::measure([&] {
        DbSession copy(program_engine());
        if (!copy.open_copy(name, error) || !copy.close(error)) fail(error);
      });
      copy_cpu.push_back(s.cpu * 1000);
      copy_wall.push_back(s.wall * 1000);
    }
    std::printf("bench lookup_%s_targets: %zu positions, %ld lines listed\n", g.c_str(),
                targets.size(), found / kly::bench::repetitions());
    print_ms("lookup_" + g + "_lines0", lines0);
    print_ms("lookup_" + g + "_lines5", lines5);
    print_ms("lookup_" + g + "_full_walk", full);
    print_ms("lookup_" + g + "_in_place_cpu", place_cpu);
    print_ms("lookup_" + g + "_in_place_wall", place_wall);
    print_ms("lookup_" + g + "_open_copy_cpu", copy_cpu);
    print_ms("lookup_" + g + "_open_copy_wall", copy_wall);
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator("."))
      if (entry.path().stem().string().rfind(name, 0) == 0 && entry.is_regular_file()) bytes += entry.file_size();
    std::printf("bench lookup_%s_notebook_bytes: %ju bytes\n", g.c_str(), bytes);
    std::fflush(stdout);
  }
  std::filesystem::current_path("/");
  if (!keep) std::filesystem::remove_all(folder);
  return 0;
}
