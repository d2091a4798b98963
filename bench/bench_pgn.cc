// Import speed of kly-pgn's import against SQLite doing the same storage work. G generated games
// (default 2,000; 150 with KLY_BENCH_QUICK=1) of random legal moves from the start position, 40 to
// 100 plies each, with a comment every tenth move and a variation every twentieth, written as a
// game file in standard notation and imported into a new database, committed (and synced) once per
// batch of games (Importer::kGamesPerCommit). The peer stores the same moves, keyed by position,
// side and squares with their move text, into an SQLite table in WAL mode with synchronous=FULL,
// one transaction per batch of as many games: the storage
// work without the reading and checking of the moves, so the ratio is an upper bound of the
// storage's share. The sides alternate run by run; rates are moves stored per second of CPU and
// of wall time, median with minimum and maximum. Also the import with commits left to the close
// (what the batch commits cost), and the export of the database in standard notation.
//
//   bench_pgn [G]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#ifdef KLY_HAVE_SQLITE
#include <sqlite3.h>

#include "bench_sqlite.h"
#endif

#include "bench_keys.h"
#include "bench_stats.h"
#include "chess/full_rules.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "exchange/db_session.h"
#include "exchange/exporter.h"
#include "exchange/importer.h"
#include "pgn/pgn_writer.h"

using namespace kly::exchange;
using namespace kly::pgn;
namespace chess = kly::chess;

// The table engine of this program.
kly::engine::Engine& program_engine() {
  static kly::engine::Engine engine;
  return engine;
}

using Clock = std::chrono::steady_clock;

namespace {

// One stored move of the peer: position, side and squares as the key, the move text.
struct PeerMove {
  std::string key, san;
};
using PeerGame = std::vector<PeerMove>;

PeerMove peer_move(const chess::Position& pos, const chess::Move& m) {
  return PeerMove{kly::bench::move_key(pos, m), chess::san_text(pos, m)};
}

std::string generate_games(int count, unsigned seed, std::vector<PeerGame>& peer_games) {
  std::mt19937 rng(seed);
  std::string text;
  long plies_total = 0;
  for (int g = 0; g < count; ++g) {
    chess::Position pos = chess::start_position();
    MoveTextWriter out;
    PeerGame& peer = peer_games.emplace_back();
    const int plies = 40 + static_cast<int>(rng() % 61);
    for (int ply = 0; ply < plies; ++ply) {
      std::vector<chess::Move> moves = chess::legal_moves(pos);
      if (moves.empty()) break;
      const chess::Move m = moves[rng() % moves.size()];
      if (ply % 20 == 19 && moves.size() > 1) {
        chess::Move alt = moves[rng() % moves.size()];
        if (!chess::same_move(alt, m)) {
          out.move(ply, chess::san_text(pos, m));
          out.open_variation();
          out.move(ply, chess::san_text(pos, alt));
          out.close_variation();
          peer.push_back(peer_move(pos, m));
          peer.push_back(peer_move(pos, alt));
          chess::play(pos, m);
          ++plies_total;
          continue;
        }
      }
      out.move(ply, chess::san_text(pos, m));
      peer.push_back(peer_move(pos, m));
      if (ply % 10 == 9) out.comment("Generated comment number " + std::to_string(ply) + " of game " + std::to_string(g) + ".");
      chess::play(pos, m);
      ++plies_total;
    }
    text += tag_line("Event", "Generated " + std::to_string(g));
    text += "\n" + out.finish("*") + "\n";
  }
  return text;
}

double export_rate(const char* name) {
  DbSession session(program_engine());
  std::string error;
  if (!session.open(name, false, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  ExportStats stats;
  std::string text;
  const auto start = Clock::now();
  kly::engine::ErrorFrame frame(program_engine(), 0);
  if (frame.run([&] { text = export_tree(session.db(), ExportOptions{}, name, stats); }) != 0) {
    std::fprintf(stderr, "export failed\n");
    std::exit(1);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::fprintf(stderr, "export: %ld moves, %ld transpositions, %zu bytes in %.2f s\n", stats.moves,
               stats.transpositions, text.size(), seconds);
  return static_cast<double>(stats.moves) / seconds;
}

kly::bench::Sample import_run(const std::string& text, const char* name, bool per_batch,
                              long& stored) {
  for (const char* ext : {".DBF", ".NDX", ".TXT", ".NTX"})
    std::filesystem::remove(std::string(name) + ext);
  DbSession session(program_engine());
  std::string error;
  if (!session.open(name, true, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  Importer importer(session.db(), stderr);
  importer.set_commit_per_batch(per_batch);
  kly::bench::Sample s = kly::bench::measure([&] {
    if (!importer.import_text("generated.pgn", text, error) || !session.close(error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
  });
  stored = importer.stats().moves_stored;
  std::fprintf(stderr, "%s: %ld games, %ld moves stored, %ld present, %ld notes in %.2f s\n", name,
               importer.stats().games, stored, importer.stats().moves_present,
               importer.stats().notes_written, s.wall);
  return s;
}

#ifdef KLY_HAVE_SQLITE
using kly::bench::sql_ok;

// The peer's storage of the same games: one durable transaction per batch of games, committed
// where the import commits. Returns the moves stored (a move already in the table is not stored
// again).
kly::bench::Sample peer_run(const std::vector<PeerGame>& games, long& stored) {
  for (const char* f : {"peer.sqlite", "peer.sqlite-wal", "peer.sqlite-shm"})
    std::filesystem::remove(f);
  stored = 0;
  return kly::bench::measure([&] {
    sqlite3* db = nullptr;
    sql_ok(sqlite3_open("peer.sqlite", &db), db);
    sql_ok(sqlite3_exec(db,
                        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                        "CREATE TABLE moves(k BLOB PRIMARY KEY, san TEXT);",
                        nullptr, nullptr, nullptr),
           db);
    sqlite3_stmt* put = nullptr;
    sql_ok(sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO moves VALUES(?,?)", -1, &put, nullptr), db);
    for (size_t g = 0; g < games.size(); ++g) {
      const PeerGame& game = games[g];
      const bool opens = g % Importer::kGamesPerCommit == 0;
      const bool closes = (g + 1) % Importer::kGamesPerCommit == 0 || g + 1 == games.size();
      if (opens) sql_ok(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
      for (const PeerMove& m : game) {
        sql_ok(sqlite3_bind_blob(put, 1, m.key.data(), static_cast<int>(m.key.size()),
                                 SQLITE_STATIC),
               db);
        sql_ok(sqlite3_bind_text(put, 2, m.san.data(), static_cast<int>(m.san.size()),
                                 SQLITE_STATIC),
               db);
        sql_ok(sqlite3_step(put), db, SQLITE_DONE);
        stored += sqlite3_changes(db);
        sql_ok(sqlite3_reset(put), db);
      }
      if (closes) sql_ok(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    }
    sql_ok(sqlite3_finalize(put), db);
    sql_ok(sqlite3_close(db), nullptr);
  });
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const bool quick = std::getenv("KLY_BENCH_QUICK") != nullptr && std::getenv("KLY_BENCH_QUICK")[0] == '1';
  const int games = argc > 1 ? std::atoi(argv[1]) : quick ? 150 : 2000;
  std::string pattern = (std::filesystem::temp_directory_path() / "kly-bench-pgn-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  std::filesystem::current_path(pattern);
  std::vector<PeerGame> peer_games;
  const std::string text = generate_games(games, 20261214, peer_games);
  long stored = 0, stored_once = 0, peer_stored = 0;
  kly::bench::Figure per_batch, at_close, peer;
  for (int rep = 0; rep < kly::bench::repetitions(); ++rep) {
    per_batch.add(import_run(text, "PERBATCH", true, stored));
    at_close.add(import_run(text, "ATCLOSE", false, stored_once));
#ifdef KLY_HAVE_SQLITE
    peer.add(peer_run(peer_games, peer_stored));
#endif
  }
  const double exported = export_rate("PERBATCH");
  std::filesystem::current_path("/");
  std::filesystem::remove_all(pattern);
  const double moves = static_cast<double>(stored);
  std::printf("bench pgn_games: %d games, %ld moves stored\n", games, stored);
  kly::bench::print_rate("pgn_import", per_batch, moves, "moves/s");
  kly::bench::print_rate("pgn_import_one_commit", at_close, moves, "moves/s");
  kly::bench::print_rate_ratio("pgn_import_commit_per_batch", per_batch, moves, at_close, moves);
#ifdef KLY_HAVE_SQLITE
  std::printf("bench pgn_peer_moves: %ld moves stored\n", peer_stored);
  kly::bench::print_rate("sqlite_store_games", peer, static_cast<double>(peer_stored), "moves/s");
  kly::bench::print_rate_ratio("pgn_import", per_batch, moves, peer, static_cast<double>(peer_stored));
#endif
  std::printf("bench pgn_export_moves_per_second: %.0f moves/s\n", exported);
  return stored == stored_once ? 0 : 1;
}
