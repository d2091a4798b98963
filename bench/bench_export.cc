// Export of a notebook, at two or more sizes: speed against SQLite walking the same tree, and
// memory that must not grow with the number of games. G games (KLY_BENCH_SIZES, default
// "1000,5000"; "100,400" with KLY_BENCH_QUICK=1) of 40 to 100 plies are generated from the start
// position as a repertoire grows: the first ten plies chosen among the first three legal moves
// (so games share openings and transpose into each other), the rest at random, a comment every
// tenth move. They are imported once (committed at the close); then, alternating run by run:
//  - ours: export_tree in standard notation, its text handed to a sink that counts the bytes;
//  - the peer: SQLite holding the same moves (key: position, side and squares; the move text and
//    the position it reaches), walked depth first from the start, each position's rows read by a
//    range of the key, a position expanded where first met (its claim a row of a table on disk),
//    the move texts handed to a counting sink: the same reads and claims, without notes or
//    the writing of move text.
// The peer checks no move against the rules, so it also walks the few stored moves the export
// leaves out (castling stored where another path reaches the position with the right lost);
// each side's rate counts its own moves. Printed: moves written per CPU and wall second with
// the ratio; the most positions and moves the
// exporter held at one time (its whole state besides the scratch file of claims); and the
// largest resident size of `kly-pgn export -o /dev/null` run as a child on the notebook.
//
//   bench_export [FOLDER]     (with FOLDER, the notebooks are made and kept there)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

namespace {

// One stored move of the peer: position and squares, its text, the position it reaches.
struct PeerMove {
  std::string key, san, reaches;
};

std::string generate_games(long count, unsigned seed, std::vector<PeerMove>& peer) {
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
      const chess::Move m = moves[pick];
      const std::string san = chess::san_text(pos, m);
      const std::string key = kly::bench::move_key(pos, m);
      out.move(ply, san);
      if (ply % 10 == 9) out.comment("Comment " + std::to_string(ply) + " of game " + std::to_string(g) + ".");
      chess::play(pos, m);
      peer.push_back(PeerMove{key, san, kly::bench::position_key(pos)});
    }
    text += tag_line("Event", "Generated " + std::to_string(g));
    text += "\n" + out.finish("*") + "\n";
  }
  return text;
}

void import_notebook(const std::string& text, const char* name) {
  DbSession session(program_engine());
  std::string error;
  Importer importer(session.db(), stderr);
  importer.set_commit_per_batch(false);
  if (!session.open(name, true, error) || !importer.import_text("generated.pgn", text, error) ||
      !session.close(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
}

kly::bench::Sample export_run(const char* name, ExportStats& stats, size_t& bytes) {
  DbSession session(program_engine());
  std::string error;
  if (!session.open(name, false, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  stats = ExportStats{};
  bytes = 0;
  kly::engine::ErrorFrame frame(program_engine(), 0);
  kly::bench::Sample s = kly::bench::measure([&] {
    if (frame.run([&] {
          export_tree(session.db(), ExportOptions{}, name, stats,
                      [&bytes](std::string_view t) { bytes += t.size(); });
        }) != 0) {
      std::fprintf(stderr, "export failed\n");
      std::exit(1);
    }
  });
  return s;
}

// Runs `kly-pgn export` for the bench and reports its largest resident size. A child started
// from the bench once it has grown would count the bench's own pages in that size (a new
// program's peak includes the pages of the process it replaced), so the runs are started by a
// launcher forked at the beginning, while the bench is still small: it reads a notebook name a
// line from one pipe and answers with the size in kB (or -1) on another.
class ToolLauncher {
 public:
  ToolLauncher() {
    int ask[2], answer[2];
    if (pipe(ask) != 0 || pipe(answer) != 0) std::exit(1);
    pid_ = fork();
    if (pid_ < 0) std::exit(1);
    if (pid_ == 0) {
      ::close(ask[1]);
      ::close(answer[0]);
      serve(ask[0], answer[1]);
      _exit(0);
    }
    ::close(ask[0]);
    ::close(answer[1]);
    to_ = fdopen(ask[1], "w");
    from_ = fdopen(answer[0], "r");
  }
  ~ToolLauncher() {
    std::fclose(to_);
    std::fclose(from_);
    waitpid(pid_, nullptr, 0);
  }

  long max_rss_kb(const std::string& folder, const std::string& name) {
    std::fprintf(to_, "%s/%s\n", folder.c_str(), name.c_str());
    std::fflush(to_);
    long kb = -1;
    if (std::fscanf(from_, "%ld", &kb) != 1 || kb < 0) {
      std::fprintf(stderr, "kly-pgn export failed\n");
      std::exit(1);
    }
    return kb;
  }

 private:
  static void serve(int in, int out) {
    std::FILE* asks = fdopen(in, "r");
    char line[4096];
    while (asks != nullptr && std::fgets(line, sizeof line, asks) != nullptr) {
      line[std::strcspn(line, "\n")] = '\0';
      const pid_t pid = fork();
      if (pid == 0) {
        if (std::freopen("/dev/null", "w", stderr) == nullptr ||
            std::freopen("/dev/null", "w", stdout) == nullptr)
          _exit(127);
        execl(KLY_PGN_TOOL, KLY_PGN_TOOL, "export", "-o", "/dev/null", line,
              static_cast<char*>(nullptr));
        _exit(127);
      }
      int status = 0;
      rusage usage{};
      // Exit status 1 only says that some stored moves were left out (the rules refuse them).
      const bool ran = pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) &&
                       WEXITSTATUS(status) <= 1;
      const std::string reply = std::to_string(ran ? usage.ru_maxrss : -1) + "\n";
      if (::write(out, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) break;
    }
  }

  pid_t pid_ = -1;
  std::FILE* to_ = nullptr;
  std::FILE* from_ = nullptr;
};

#ifdef KLY_HAVE_SQLITE
using kly::bench::sql_ok;

sqlite3* peer_open(const std::vector<PeerMove>& moves) {
  for (const char* f : {"peer.sqlite", "peer.sqlite-wal", "peer.sqlite-shm"})
    std::filesystem::remove(f);
  sqlite3* db = nullptr;
  sql_ok(sqlite3_open("peer.sqlite", &db), db);
  sql_ok(sqlite3_exec(db,
                      "PRAGMA journal_mode=WAL; PRAGMA temp_store=FILE;"
                      "CREATE TABLE moves(k BLOB PRIMARY KEY, san TEXT, reaches BLOB);"
                      "BEGIN;",
                      nullptr, nullptr, nullptr),
         db);
  sqlite3_stmt* put = nullptr;
  sql_ok(sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO moves VALUES(?,?,?)", -1, &put, nullptr), db);
  for (const PeerMove& m : moves) {
    sql_ok(sqlite3_bind_blob(put, 1, m.key.data(), static_cast<int>(m.key.size()), SQLITE_STATIC), db);
    sql_ok(sqlite3_bind_text(put, 2, m.san.data(), static_cast<int>(m.san.size()), SQLITE_STATIC), db);
    sql_ok(sqlite3_bind_blob(put, 3, m.reaches.data(), static_cast<int>(m.reaches.size()),
                             SQLITE_STATIC),
           db);
    sql_ok(sqlite3_step(put), db, SQLITE_DONE);
    sql_ok(sqlite3_reset(put), db);
  }
  sql_ok(sqlite3_finalize(put), db);
  sql_ok(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db);
  return db;
}

// The peer's walk; written: the moves it wrote.
kly::bench::Sample peer_run(sqlite3* db, const std::string& start, long& written) {
  written = 0;
  return kly::bench::measure([&] {
    sql_ok(sqlite3_exec(db, "CREATE TEMP TABLE claimed(k BLOB PRIMARY KEY);", nullptr, nullptr, nullptr),
           db);
    sqlite3_stmt* rows = nullptr;
    sqlite3_stmt* claim = nullptr;
    sql_ok(sqlite3_prepare_v2(db, "SELECT san, reaches FROM moves WHERE k > ? AND k < ? ORDER BY k",
                              -1, &rows, nullptr),
           db);
    sql_ok(sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO claimed VALUES(?)", -1, &claim, nullptr), db);
    auto claimed_now = [&](const std::string& key) {
      sql_ok(sqlite3_bind_blob(claim, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC), db);
      sql_ok(sqlite3_step(claim), db, SQLITE_DONE);
      sql_ok(sqlite3_reset(claim), db);
      return sqlite3_changes(db) == 1;
    };
    // Each level: the positions its moves reach, not yet walked.
    std::vector<std::vector<std::string>> levels;
    size_t bytes = 0;
    auto expand = [&](const std::string& key) {
      const std::string low = key, high = key + "\xff\xff";
      sql_ok(sqlite3_bind_blob(rows, 1, low.data(), static_cast<int>(low.size()), SQLITE_STATIC), db);
      sql_ok(sqlite3_bind_blob(rows, 2, high.data(), static_cast<int>(high.size()), SQLITE_STATIC), db);
      std::vector<std::string> next;
      int rc;
      while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
        bytes += static_cast<size_t>(sqlite3_column_bytes(rows, 0)) + 1;
        next.emplace_back(static_cast<const char*>(sqlite3_column_blob(rows, 1)),
                          static_cast<size_t>(sqlite3_column_bytes(rows, 1)));
        ++written;
      }
      sql_ok(rc, db, SQLITE_DONE);
      sql_ok(sqlite3_reset(rows), db);
      std::reverse(next.begin(), next.end());
      levels.push_back(std::move(next));
    };
    claimed_now(start);
    expand(start);
    while (!levels.empty()) {
      if (levels.back().empty()) {
        levels.pop_back();
        continue;
      }
      const std::string key = std::move(levels.back().back());
      levels.back().pop_back();
      if (claimed_now(key)) expand(key);
    }
    sql_ok(sqlite3_finalize(rows), db);
    sql_ok(sqlite3_finalize(claim), db);
    sql_ok(sqlite3_exec(db, "DROP TABLE claimed;", nullptr, nullptr, nullptr), db);
    if (bytes == 0) std::exit(1);
  });
}
#endif

}  // namespace

int main(int argc, char** argv) {
  ToolLauncher launcher;
  std::string pattern = (std::filesystem::temp_directory_path() / "kly-bench-export-XXXXXX").string();
  const bool keep = argc > 1;
  if (keep) {
    pattern = argv[1];
    std::filesystem::create_directories(pattern);
  } else if (!mkdtemp(pattern.data())) {
    return 1;
  }
  std::filesystem::current_path(pattern);
  const char* quick = std::getenv("KLY_BENCH_QUICK");
  const std::vector<long> sizes = quick != nullptr && quick[0] == '1'
                                      ? std::vector<long>{100, 400}
                                      : kly::bench::sizes({1000, 5000}, 100);
  for (long games : sizes) {
    std::vector<PeerMove> peer_moves;
    const std::string text = generate_games(games, 20261214, peer_moves);
    const std::string name = "EXPORT" + std::to_string(games);
    import_notebook(text, name.c_str());
    ExportStats stats;
    size_t bytes = 0;
    kly::bench::Figure ours, peer;
    long peer_written = 0;
#ifdef KLY_HAVE_SQLITE
    sqlite3* db = peer_open(peer_moves);
#endif
    for (int rep = 0; rep < kly::bench::repetitions(); ++rep) {
      ours.add(export_run(name.c_str(), stats, bytes));
#ifdef KLY_HAVE_SQLITE
      peer.add(peer_run(db, kly::bench::position_key(chess::start_position()), peer_written));
#endif
    }
    const std::string g = std::to_string(games);
    const double moves = static_cast<double>(stats.moves);
    std::printf("bench export_%s_games: %ld moves, %ld transpositions, %zu bytes\n", g.c_str(),
                stats.moves, stats.transpositions, bytes);
    kly::bench::print_rate("export_" + g, ours, moves, "moves/s");
    std::vector<double> seconds;
    for (const kly::bench::Sample& s : ours.runs) seconds.push_back(s.wall);
    std::printf("bench export_%s_wall_seconds: %.2f s\n", g.c_str(), kly::bench::spread(seconds).median);
    std::printf("bench export_%s_positions_held: %ld positions\n", g.c_str(), stats.most_positions_held);
    std::printf("bench export_%s_moves_held: %ld moves\n", g.c_str(), stats.most_moves_held);
    std::printf("bench export_%s_tool_max_rss: %ld kB\n", g.c_str(), launcher.max_rss_kb(std::filesystem::current_path().string(), name));
#ifdef KLY_HAVE_SQLITE
    sql_ok(sqlite3_close(db), nullptr);
    std::printf("bench export_%s_peer_moves: %ld moves\n", g.c_str(), peer_written);

    kly::bench::print_rate("sqlite_walk_" + g, peer, static_cast<double>(peer_written), "moves/s");
    kly::bench::print_rate_ratio("export_" + g, ours, moves, peer, static_cast<double>(peer_written));
#endif
  }
  std::filesystem::current_path("/");
  if (!keep) std::filesystem::remove_all(pattern);
  return 0;
}
