// Index fill of a notebook of G generated games (KLY_BENCH_SIZES, default "2000,20000"; 200 with
// KLY_BENCH_QUICK=1; the games of bench_lookup), imported as kly-pgn imports (commits per batch),
// its indexes as the keys added one at a time left them; then a copy compacted (movedb's
// compact_indexes, as `kly-pgn compact` does). Printed for each size:
//  - index_fill_G_moves_before / _after: the moves index's levels, pages, fill and bytes;
//  - index_fill_G_notes_before / _after: the same of the notes index;
//  - index_fill_G_compact: CPU and wall seconds of the compaction (both indexes, with the
//    reopening of the tables);
//  - index_fill_G_export_before / _after: moves exported per CPU second from each notebook
//    (export_tree in standard notation into a counting sink; best of the repetitions).
//
//   bench_index_fill [FOLDER]     (with FOLDER, the notebooks are made and kept there)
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
#include "exchange/exporter.h"
#include "exchange/importer.h"
#include "movedb/error_boundary.h"
#include "movedb/index_compact.h"
#include "pgn/pgn_writer.h"

using namespace kly::exchange;
using namespace kly::pgn;
namespace chess = kly::chess;
namespace movedb = kly::movedb;

kly::engine::Engine& program_engine() {
  static kly::engine::Engine engine;
  return engine;
}

namespace {

// bench_lookup's games: 40 to 100 plies, the first ten among the first three legal moves.
std::string generate_games(long count, unsigned seed) {
  std::mt19937 rng(seed);
  std::string text;
  for (long g = 0; g < count; ++g) {
    chess::Position pos = chess::start_position();
    MoveTextWriter out;
    const int plies = 40 + static_cast<int>(rng() % 61);
    for (int ply = 0; ply < plies; ++ply) {
      std::vector<chess::Move> moves = chess::legal_moves(pos);
      if (moves.empty()) break;
      const size_t pick = ply < 10 ? rng() % std::min<size_t>(3, moves.size()) : rng() % moves.size();
      out.move(ply, chess::san_text(pos, moves[pick]));
      chess::play(pos, moves[pick]);
    }
    text += tag_line("Event", "Generated " + std::to_string(g));
    text += "\n" + out.finish("*") + "\n";
  }
  return text;
}

[[noreturn]] void fail(const std::string& error) {
  std::fprintf(stderr, "bench_index_fill: %s\n", error.c_str());
  std::exit(1);
}

void import_notebook(const std::string& text, const std::string& name) {
  DbSession session(program_engine());
  std::string error;
  if (!session.open(name, true, error)) fail(error);
  {
    Importer importer(session.db(), stderr);
    if (!importer.import_text("generated.pgn", text, error)) fail(error);
  }
  if (!session.close(error)) fail(error);
}

void print_shape(const std::string& name, const movedb::IndexShape& s) {
  std::printf("bench %s: %d levels, %u pages (%u leaves), %.1f %% full, %llu bytes\n", name.c_str(),
              s.levels, s.pages, s.leaf_pages, 100.0 * s.fill,
              static_cast<unsigned long long>(s.file_bytes));
}

// Best CPU seconds of exporting the notebook; its moves in `moves`.
double export_seconds(const std::string& name, long& moves) {
  double best = 1e300;
  for (int rep = 0; rep < kly::bench::repetitions(); ++rep) {
    DbSession session(program_engine());
    std::string error;
    if (!session.open(name, false, error)) fail(error);
    ExportStats stats;
    long bytes = 0;
    movedb::DbError failure;
    const kly::bench::Sample s = kly::bench::measure([&] {
      if (!movedb::guarded(
              session.db(),
              [&] {
                export_tree(session.db(), ExportOptions{}, name, stats,
                            [&](std::string_view piece) { bytes += static_cast<long>(piece.size()); });
              },
              &failure))
        fail(movedb::describe(failure));
    });
    if (!session.close(error)) fail(error);
    moves = stats.moves;
    best = std::min(best, s.cpu);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::string folder = (fs::temp_directory_path() / "kly-bench-fill-XXXXXX").string();
  const bool keep = argc > 1;
  if (keep) {
    folder = argv[1];
    fs::create_directories(folder);
  } else if (!mkdtemp(folder.data())) {
    return 1;
  }
  fs::current_path(folder);
  for (long games : kly::bench::sizes({2000, 20000}, 200)) {
    const std::string g = std::to_string(games);
    const std::string name = "FILL" + g, packed = "FILL" + g + "C";
    if (!DbSession(program_engine()).exists(name)) import_notebook(generate_games(games, 20261214), name);
    for (const char* ext : {".DBF", ".NDX", ".TXT", ".NTX"})
      fs::copy_file(name + ext, packed + ext, fs::copy_options::overwrite_existing);
    for (const char* mark : {".NDX.clean", ".NTX.clean"}) fs::remove(packed + mark);

    DbSession session(program_engine());
    std::string error;
    if (!session.open(packed, false, error)) fail(error);
    movedb::CompactReport report;
    movedb::DbError failure;
    const kly::bench::Sample took = kly::bench::measure([&] {
      if (!movedb::guarded(session.db(), [&] { movedb::compact_indexes(session.db(), &report); },
                           &failure))
        fail(movedb::describe(failure));
    });
    if (!session.close(error)) fail(error);

    print_shape("index_fill_" + g + "_moves_before", report.moves_before);
    print_shape("index_fill_" + g + "_moves_after", report.moves_after);
    print_shape("index_fill_" + g + "_notes_before", report.notes_before);
    print_shape("index_fill_" + g + "_notes_after", report.notes_after);
    std::printf("bench index_fill_%s_compact: %.2f CPU s, %.2f wall s (%llu entries)\n", g.c_str(),
                took.cpu, took.wall, static_cast<unsigned long long>(report.moves_after.entries));
    long moves_before = 0, moves_after = 0;
    const double before = export_seconds(name, moves_before);
    const double after = export_seconds(packed, moves_after);
    if (moves_before != moves_after) fail("the compacted notebook exports other moves");
    std::printf("bench index_fill_%s_export_before_cpu: %.0f moves/s (%ld moves)\n", g.c_str(),
                static_cast<double>(moves_before) / before, moves_before);
    std::printf("bench index_fill_%s_export_after_cpu: %.0f moves/s\n", g.c_str(),
                static_cast<double>(moves_after) / after);
    std::fflush(stdout);
  }
  fs::current_path("/");
  if (!keep) fs::remove_all(folder);
  return 0;
}
