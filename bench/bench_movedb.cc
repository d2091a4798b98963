// The move database under the program's own routines. Builds a database of B moves (default
// 100,000) of real-looking positions (random piece walks from the start position, restarted
// every 40 plies, so openings repeat and later positions spread out) with commits batched, then
// times S more moves (default 50,000) stored one by one through ADDAMOVE with its commit (the
// table and index synced to disk), and L listings of alternates through SCANALTS (default
// 50,000). Prints the median and 99th percentile of each operation. With SQLite present, the
// first 5,000 of the same stores are timed as one INSERT OR REPLACE transaction each
// (synchronous FULL) for a ratio. Last, the time to open the database, which walks both indexes
// against their tables.
//
//   bench_movedb [S] [B] [L]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/game_state.h"
#include "chess/move_record.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "movedb/database.h"
#include "movedb/database_files.h"
#include "movedb/moves_store.h"
#include "movedb/row_access.h"

#ifdef KLY_HAVE_SQLITE
#include <sqlite3.h>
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

struct Stats {
  double median_us, p99_us, mean_us;
};

Stats stats(std::vector<double> us) {
  std::sort(us.begin(), us.end());
  double sum = 0;
  for (double v : us) sum += v;
  return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)], sum / static_cast<double>(us.size())};
}

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void print(const char* name, const Stats& s) {
  std::printf("bench %s_median: %.1f us\n", name, s.median_us);
  std::printf("bench %s_p99: %.1f us\n", name, s.p99_us);
}

#ifdef KLY_HAVE_SQLITE
// The same stores into SQLite, each its own durable transaction.
Stats sqlite_stores(const std::vector<chess::MoveRecord>& base,
                    const std::vector<chess::MoveRecord>& timed) {
  sqlite3* db = nullptr;
  sqlite3_open("peer.sqlite", &db);
  sqlite3_exec(db,
               "PRAGMA synchronous=FULL;"
               "CREATE TABLE moves(k TEXT PRIMARY KEY, dn TEXT, an TEXT, pm TEXT, pc TEXT,"
               " flag TEXT, notenum TEXT);",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* put = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO moves VALUES(?,?,?,?,?,?,?)", -1, &put, nullptr);
  auto store = [&](const chess::MoveRecord& r) {
    char key[70];
    std::snprintf(key, sizeof key, "%s%s%s%s", r.FRS, r.TURN, r.SRC, r.DST);
    sqlite3_bind_text(put, 1, key, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(put, 2, r.DN, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(put, 3, r.AN, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(put, 4, r.PM, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(put, 5, r.PC, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(put, 6, r.FLAG, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(put, 7, r.NOTENUM, -1, SQLITE_TRANSIENT);
    sqlite3_step(put);
    sqlite3_reset(put);
  };
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (const chess::MoveRecord& r : base) store(r);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  std::vector<double> us;
  for (size_t i = 0; i < timed.size() && i < 5000; ++i) {
    const chess::MoveRecord& r = timed[i];
    auto t0 = Clock::now();
    store(r);
    us.push_back(micros(Clock::now() - t0));
  }
  sqlite3_finalize(put);
  sqlite3_close(db);
  return stats(us);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const long stores = argc > 1 ? std::atol(argv[1]) : 50000;
  const long base_size = argc > 2 ? std::atol(argv[2]) : 100000;
  const long listings = argc > 3 ? std::atol(argv[3]) : 50000;

  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kly-bench-movedb-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);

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

  std::vector<double> store_us, list_us;
  engine::ErrorFrame frame(0);
  int code = frame.run([&] {
    db.paths = movedb::database_paths("BENCH");
    movedb::CLEARSTORED(game);
    if (movedb::MAKEDB(db, game) != 0) std::exit(2);
    db.defer_commits = true;
    auto t0 = Clock::now();
    for (chess::MoveRecord r : base) movedb::ADDAMOVE(db, r);
    movedb::commit_batch(db);
    db.defer_commits = false;
    std::printf("bench movedb_base_build: %.2f s for %ld moves (commits batched)\n",
                std::chrono::duration<double>(Clock::now() - t0).count(), base_size);

    for (chess::MoveRecord r : timed) {
      auto s = Clock::now();
      if (movedb::ADDAMOVE(db, r) != 0) std::exit(3);
      store_us.push_back(micros(Clock::now() - s));
    }
    // Listings: positions that have moves (most) and some that have none.
    std::mt19937 rng(3);
    long found = 0;
    for (long i = 0; i < listings; ++i) {
      const chess::MoveRecord& r = rng() % 10 < 9 ? base[rng() % base.size()] : walk.next();
      chess::board_from_string(game.board, r.FRS);
      game.side = r.TURN[0] == 'B' ? chess::kBlack : chess::kWhite;
      auto s = Clock::now();
      int n = movedb::SCANALTS(db, game);
      list_us.push_back(micros(Clock::now() - s));
      found += n > 0;
    }
    std::printf("bench movedb_listings_with_moves: %ld of %ld\n", found, listings);
    movedb::CLOSEDB(db);
    // Opening walks both indexes against their tables before use.
    auto o = Clock::now();
    movedb::OPENMOVES(db);
    movedb::OPENNOTES(db);
    std::printf("bench movedb_open_with_index_walk: %.1f ms\n",
                std::chrono::duration<double, std::milli>(Clock::now() - o).count());
    movedb::CLOSEDB(db);
  });
  if (code != 0) {
    std::fprintf(stderr, "engine error %d: %s\n", frame.code(), frame.message() ? frame.message() : "");
    return 1;
  }
  const Stats st = stats(store_us), ls = stats(list_us);
  std::printf("bench movedb_rows: %ld\n", base_size + stores + 2);
  print("addamove_with_commit", st);
  print("scanalts", ls);
#ifdef KLY_HAVE_SQLITE
  const Stats sq = sqlite_stores(base, timed);
  print("sqlite_durable_insert", sq);
  std::printf("ratio addamove_with_commit_median: %.2f\n", st.median_us / sq.median_us);
#endif
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return 0;
}
