// The move database under the program's own routines, against SQLite doing the same storage work.
// For each size B (10,000, 100,000 and 1,000,000 moves; see bench_stats.h for a short run) builds a
// database of B moves (random piece walks from the start position, restarted every 40 plies, so
// openings repeat and later positions spread out) with commits batched, and an SQLite table of the
// same moves keyed by position, side and squares. Then S more moves (2,000 by default) are stored
// one by one, alternating between the two sides move by move: through ADDAMOVE with its commit
// (durable at its return: the table's journal synced, the index rebuilt from the table after a
// stop), and as one INSERT OR REPLACE transaction each in WAL mode with synchronous=FULL
// (durable at COMMIT). Prints p50 and p99 of each
// and their ratios. Then L listings of alternates through SCANALTS (default 20,000), and last the
// time (CPU and wall, over repetitions) to open the cleanly closed database.
//
//   bench_movedb [S] [L]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "chess/board.h"
#include "chess/game_state.h"
#include "chess/move_record.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "movedb/batch.h"
#include "movedb/database.h"
#include "movedb/database_files.h"
#include "movedb/moves_store.h"
#include "movedb/row_access.h"

#ifdef KLY_HAVE_SQLITE
#include <sqlite3.h>

#include "bench_sqlite.h"
#endif

using namespace kly;

// The table engine of this program.
kly::engine::Engine& program_engine() {
  static kly::engine::Engine engine;
  return engine;
}

using Clock = std::chrono::steady_clock;

namespace {

class QuietMessages : public movedb::DbMessages {
 public:
  void show_error(const char* text) override { std::fprintf(stderr, "%s\n", text); }
  void clear_messages() override {}
};

// A stream of moves: each the position before it, the side and two squares.
class MoveWalk {
 public:
  explicit MoveWalk(unsigned seed) : rng_(seed) { restart(); }

  chess::MoveRecord next() {
    if (ply_ == 40) restart();
    const uint8_t side = ply_ % 2 == 0 ? chess::kWhite : chess::kBlack;
    int from, to;
    do {
      from = chess::square_of_index(static_cast<int>(rng_() % 64));
    } while (board_[from] == chess::kEmpty || (board_[from] & 0x80) != side);
    do {
      to = chess::square_of_index(static_cast<int>(rng_() % 64));
    } while (to == from || (board_[to] != chess::kEmpty && (board_[to] & 0x80) == side) ||
             (board_[to] & 0x0F) == chess::kKing);
    chess::MoveRecord r;
    chess::clear_record(r);
    chess::BOARDSTR(board_, r.FRS);
    chess::set_field(r.TURN, 1, side == chess::kBlack ? "B" : "W");
    r.src = static_cast<uint8_t>(from);
    r.dst = static_cast<uint8_t>(to);
    chess::encode_record(r);
    r.PM[0] = chess::PIECECHR(board_[from]);
    r.PC[0] = chess::PIECECHR(board_[to]);
    chess::set_field(r.DN, 10, "P-K4");
    chess::set_field(r.AN, 6, "e4");
    board_[to] = board_[from];
    board_[from] = chess::kEmpty;
    ++ply_;
    return r;
  }

 private:
  void restart() {
    chess::board_from_string(board_, chess::kInitialBoardString);
    ply_ = 0;
  }
  std::mt19937 rng_;
  chess::Board board_;
  int ply_ = 0;
};

#ifdef KLY_HAVE_SQLITE
using kly::bench::sql_ok;

// The peer: the same moves in one SQLite table keyed by position, side and squares.
class Peer {
 public:
  explicit Peer(const std::string& path) {
    sql_ok(sqlite3_open(path.c_str(), &db_), db_);
    sql_ok(sqlite3_exec(db_,
                        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                        "CREATE TABLE moves(k TEXT PRIMARY KEY, dn TEXT, an TEXT, pm TEXT, pc TEXT,"
                        " flag TEXT, notenum TEXT);",
                        nullptr, nullptr, nullptr),
           db_);
    sql_ok(sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO moves VALUES(?,?,?,?,?,?,?)", -1, &put_,
                              nullptr),
           db_);
  }
  ~Peer() {
    sql_ok(sqlite3_finalize(put_), db_);
    sql_ok(sqlite3_close(db_), nullptr);
  }
  void begin() { sql_ok(sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr), db_); }
  void commit() { sql_ok(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), db_); }
  void store(const chess::MoveRecord& r) {
    char key[70];
    std::snprintf(key, sizeof key, "%s%s%s%s", r.FRS, r.TURN, r.SRC, r.DST);
    bind(1, key);
    bind(2, r.DN);
    bind(3, r.AN);
    bind(4, r.PM);
    bind(5, r.PC);
    bind(6, r.FLAG);
    bind(7, r.NOTENUM);
    sql_ok(sqlite3_step(put_), db_, SQLITE_DONE);
    sql_ok(sqlite3_reset(put_), db_);
  }

 private:
  void bind(int i, const char* text) {
    sql_ok(sqlite3_bind_text(put_, i, text, -1, SQLITE_TRANSIENT), db_);
  }
  sqlite3* db_ = nullptr;
  sqlite3_stmt* put_ = nullptr;
};
#endif

double micros_since(double wall0) { return (bench::wall_now() - wall0) * 1e6; }

void run_size(long base_size, long stores, long listings) {
  const std::string tag = "_" + std::to_string(base_size);
  QuietMessages messages;
  movedb::Database db(program_engine(), messages);
  static chess::MoveRecord list[chess::kMoveListSize], alts[chess::kAlternatesSize];
  chess::GameState game;
  game.moves = list;
  game.alternates = alts;

  MoveWalk walk(1);
  std::vector<chess::MoveRecord> base, timed;
  for (long i = 0; i < base_size; ++i) base.push_back(walk.next());
  for (long i = 0; i < stores; ++i) timed.push_back(walk.next());
  for (const char* f : {"BENCH.DBF", "BENCH.NDX", "BENCH.TXT", "BENCH.NTX"})
    std::filesystem::remove(f);
#ifdef KLY_HAVE_SQLITE
  for (const char* f : {"peer.sqlite", "peer.sqlite-wal", "peer.sqlite-shm"})
    std::filesystem::remove(f);
  Peer peer("peer.sqlite");
  peer.begin();
  for (const chess::MoveRecord& r : base) peer.store(r);
  peer.commit();
  std::vector<double> peer_us;
#endif

  std::vector<double> store_us, list_us;
  bench::Figure open_fig;
  engine::ErrorFrame frame(program_engine(), 0);
  int code = frame.run([&] {
    db.paths = movedb::database_paths("BENCH");
    movedb::CLEARSTORED(game);
    if (movedb::MAKEDB(db, game) != 0) std::exit(2);
    {
      movedb::Batch batch(db);
      for (chess::MoveRecord r : base) movedb::ADDAMOVE(db, r);
      batch.commit();
    }

    for (const chess::MoveRecord& timed_move : timed) {
      chess::MoveRecord r = timed_move;
      double w0 = bench::wall_now();
      if (movedb::ADDAMOVE(db, r) != 0) std::exit(3);
      store_us.push_back(micros_since(w0));
#ifdef KLY_HAVE_SQLITE
      w0 = bench::wall_now();
      peer.begin();
      peer.store(timed_move);
      peer.commit();
      peer_us.push_back(micros_since(w0));
#endif
    }
    // Listings: positions that have moves (most) and some that have none.
    std::mt19937 rng(3);
    long found = 0;
    for (long i = 0; i < listings; ++i) {
      const chess::MoveRecord& r = rng() % 10 < 9 ? base[rng() % base.size()] : walk.next();
      chess::board_from_string(game.board, r.FRS);
      game.side = r.TURN[0] == 'B' ? chess::kBlack : chess::kWhite;
      double w0 = bench::wall_now();
      int n = movedb::SCANALTS(db, game);
      list_us.push_back(micros_since(w0));
      found += n > 0;
    }
    std::printf("bench movedb_listings_with_moves%s: %ld of %ld\n", tag.c_str(), found, listings);
    movedb::CLOSEDB(db);
    // Opening a cleanly closed database.
    for (int rep = 0; rep < bench::repetitions(); ++rep) {
      open_fig.add(bench::measure([&] {
        movedb::OPENMOVES(db);
        movedb::OPENNOTES(db);
      }));
      movedb::CLOSEDB(db);
    }
  });
  if (code != 0) {
    std::fprintf(stderr, "engine error %d: %s\n", frame.code(),
                 frame.message() ? frame.message() : "");
    std::exit(1);
  }
  std::printf("bench movedb_rows%s: %ld base moves, %ld stores timed on each side\n", tag.c_str(),
              base_size, stores);
  bench::print_latency("addamove_with_commit" + tag, store_us);
  bench::print_latency("scanalts" + tag, list_us);
  for (bool cpu : {true, false}) {
    std::vector<double> ms;
    for (const bench::Sample& s : open_fig.runs) ms.push_back((cpu ? s.cpu : s.wall) * 1e3);
    bench::Spread sp = bench::spread(ms);
    std::printf("bench movedb_open_clean%s_%s: %.2f ms (min %.2f, max %.2f)\n", tag.c_str(),
                cpu ? "cpu" : "wall", sp.median, sp.min, sp.max);
  }
#ifdef KLY_HAVE_SQLITE
  bench::print_latency("sqlite_wal_full_insert" + tag, peer_us);
  std::printf("ratio addamove_with_commit%s_p50: %.2f\n", tag.c_str(),
              bench::percentile(store_us, 0.5) / bench::percentile(peer_us, 0.5));
  std::printf("ratio addamove_with_commit%s_p99: %.2f\n", tag.c_str(),
              bench::percentile(store_us, 0.99) / bench::percentile(peer_us, 0.99));
#endif
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const long stores = argc > 1 ? std::atol(argv[1]) : 2000;
  const long listings = argc > 2 ? std::atol(argv[2]) : 20000;

  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kly-bench-movedb-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  for (long n : bench::sizes({10000, 100000, 1000000}, 10000)) run_size(n, stores, listings);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return 0;
}
