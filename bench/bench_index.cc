// The moves index under load, against SQLite doing the same work. For each size N (10,000,
// 100,000 and 1,000,000 rows; see bench_stats.h for a short run) stores N rows of the moves-table
// shape through the engine with the 69-character index FRS+TURN+SRC+DST kept up to date, then makes
// seeks of 65-character prefixes (a position and the side to move: 90 in 100 of stored positions),
// each followed by reading up to 12 rows in key order. SQLite gets a table of the same columns
// with an index on the key, its inserts in one transaction, and the same seeks as "first row at or
// after the prefix, that row's key beginning with the prefix, and the rows after it".
// Equal durability: both sides end the inserts with their data on the disk (the engine's dbf_sync,
// SQLite's COMMIT in WAL mode with synchronous=FULL). The seeks run on freshly opened files whose
// pages the system already holds (a warm system cache, both sides). The sides alternate run by run;
// every figure is CPU and wall time, median with minimum and maximum.
//
//   bench_index            (KLY_BENCH_QUICK=1 for one small size, KLY_BENCH_SIZES=a,b,...)
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "engine/dbf_sync.h"
#include "engine/dbf_table.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/ndx_index.h"
#include "engine/ndx_position.h"

#ifdef KLY_HAVE_SQLITE
#include <sqlite3.h>

#include "bench_sqlite.h"
#endif

using namespace kly::engine;
using namespace kly::bench;

// The table engine of this program.
kly::engine::Engine& program_engine() {
  static kly::engine::Engine engine;
  return engine;
}

namespace {

constexpr int kFieldCount = 10;
struct FieldSpec {
  const char* name;
  int width;
} const kMovesFields[kFieldCount] = {{"FRS", 64}, {"TURN", 1}, {"SRC", 2},  {"DST", 2},
                                     {"DN", 10},  {"AN", 6},   {"PM", 1},   {"PC", 1},
                                     {"FLAG", 5}, {"NOTENUM", 5}};
constexpr int kRowBytes = 97;  // the fields one after another

struct Workload {
  std::vector<std::string> rows;     // kRowBytes each
  std::vector<std::string> prefixes;  // 65 characters each
};

// Positions that share their opening ranks, several moves per position, as a game tree has.
Workload make_workload(int n, int seeks) {
  std::mt19937 rng(2024);
  Workload w;
  const char* pieces = "pnbrqkPNBRQK";
  std::vector<std::string> positions;
  for (int i = 0; i < n / 4 + 1; ++i) {
    std::string frs(64, ' ');
    for (int s = 0; s < 64; ++s)
      if (rng() % 3 == 0) frs[s] = pieces[rng() % 12];
    positions.push_back(frs + ((rng() & 1) ? "W" : "B"));
  }
  for (int i = 0; i < n; ++i) {
    const std::string& pos = positions[rng() % positions.size()];
    char rest[40];
    std::snprintf(rest, sizeof rest, "%02x%02x%-10s%-6s%c%c%05x%05x",
                  static_cast<unsigned>(21 + rng() % 78), static_cast<unsigned>(21 + rng() % 78),
                  "N-KB3", "Nf3", 'N', ' ', static_cast<unsigned>(rng() % 0x10000), 0u);
    w.rows.push_back(pos + rest);
  }
  for (int i = 0; i < seeks; ++i) {
    if (rng() % 10 == 0) {
      std::string p(65, ' ');
      for (char& c : p) c = pieces[rng() % 12];
      w.prefixes.push_back(p);
    } else {
      w.prefixes.push_back(w.rows[rng() % w.rows.size()].substr(0, 65));
    }
  }
  return w;
}

struct Result {
  long rows_read = 0;
  unsigned long check = 0;  // a sum over the rows read, the same on both sides
};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::exit(1);
}

void run_engine_step(const std::function<void()>& step) {
  ErrorFrame frame(program_engine());
  if (frame.run(step) != 0) {
    std::fprintf(stderr, "engine error %d: %s\n", frame.code(),
                 frame.message() ? frame.message() : "");
    std::exit(1);
  }
}

Sample engine_insert(const Workload& w, const std::string& dir) {
  std::string table = dir + "/moves.dbf", index = dir + "/moves.ndx";
  std::filesystem::remove(table);
  std::filesystem::remove(index);
  Sample s;
  run_engine_step([&] {
    FieldDescriptor fields[kFieldCount] = {};
    for (int i = 0; i < kFieldCount; ++i) {
      std::strcpy(fields[i].name, kMovesFields[i].name);
      fields[i].type = 'C';
      fields[i].width = static_cast<uint8_t>(kMovesFields[i].width);
    }
    dbf_create(program_engine(), table.c_str(), kFieldCount, fields);
    ndx_create(program_engine(), index.c_str(), "FRS+TURN+SRC+DST", 0, 69);
    s = measure([&] {
      DbfTable* t = dbf_open(program_engine(), table.c_str(), 0);
      ndx_open(*t, index.c_str(), 1);
      for (const std::string& row : w.rows) {
        dbf_append(*t);
        std::memcpy(dbf_write_record(*t), row.data(), kRowBytes);
      }
      dbf_sync(*t);
      dbf_close(t);
    });
  });
  return s;
}

Sample engine_seek(const Workload& w, const std::string& dir, Result& r) {
  std::string table = dir + "/moves.dbf", index = dir + "/moves.ndx";
  Sample s;
  r = Result{};
  run_engine_step([&] {
    s = measure([&] {
      DbfTable* t = dbf_open(program_engine(), table.c_str(), 0);
      ndx_open(*t, index.c_str(), 1);
      for (const std::string& prefix : w.prefixes) {
        if (!dbf_seek(*t, prefix.c_str())) continue;
        for (int i = 0; i < 12 && dbf_status(*t) == kOnRecord; ++i) {
          r.check += dbf_read_record(*t)[66];
          ++r.rows_read;
          if (i < 11) dbf_go(*t, 1, 1);
        }
      }
      dbf_close(t);
    });
  });
  return s;
}

#ifdef KLY_HAVE_SQLITE
using kly::bench::sql_ok;

sqlite3* sqlite_open(const std::string& path) {
  sqlite3* db = nullptr;
  sql_ok(sqlite3_open(path.c_str(), &db), db);
  sql_ok(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr,
                      nullptr),
         db);
  return db;
}

Sample sqlite_insert(const Workload& w, const std::string& dir) {
  std::string path = dir + "/moves.sqlite";
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  sqlite3* db = sqlite_open(path);
  sql_ok(sqlite3_exec(db,
                      "CREATE TABLE moves(FRS TEXT, TURN TEXT, SRC TEXT, DST TEXT, DN TEXT, "
                      "AN TEXT, PM TEXT, PC TEXT, FLAG TEXT, NOTENUM TEXT);"
                      "CREATE INDEX moves_key ON moves(FRS, TURN, SRC, DST);",
                      nullptr, nullptr, nullptr),
         db);
  Sample s = measure([&] {
    sqlite3_stmt* ins = nullptr;
    sql_ok(sqlite3_prepare_v2(db, "INSERT INTO moves VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &ins,
                              nullptr),
           db);
    sql_ok(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    for (const std::string& row : w.rows) {
      int at = 0;
      for (int f = 0; f < kFieldCount; ++f) {
        sql_ok(sqlite3_bind_text(ins, f + 1, row.data() + at, kMovesFields[f].width,
                                 SQLITE_STATIC),
               db);
        at += kMovesFields[f].width;
      }
      sql_ok(sqlite3_step(ins), db, SQLITE_DONE);
      sql_ok(sqlite3_reset(ins), db);
    }
    sql_ok(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sql_ok(sqlite3_finalize(ins), db);
    sql_ok(sqlite3_close(db), nullptr);
  });
  return s;
}

Sample sqlite_seek(const Workload& w, const std::string& dir, Result& r) {
  r = Result{};
  return measure([&] {
    sqlite3* db = sqlite_open(dir + "/moves.sqlite");
    sqlite3_stmt* sel = nullptr;
    sql_ok(sqlite3_prepare_v2(db,
                              "SELECT * FROM moves WHERE (FRS, TURN, SRC, DST) >= (?, ?, '', '') "
                              "ORDER BY FRS, TURN, SRC, DST LIMIT 12",
                              -1, &sel, nullptr),
           db);
    for (const std::string& prefix : w.prefixes) {
      sql_ok(sqlite3_bind_text(sel, 1, prefix.data(), 64, SQLITE_STATIC), db);
      sql_ok(sqlite3_bind_text(sel, 2, prefix.data() + 64, 1, SQLITE_STATIC), db);
      bool first = true;
      int rc;
      while ((rc = sqlite3_step(sel)) == SQLITE_ROW) {
        const unsigned char* frs = sqlite3_column_text(sel, 0);
        const unsigned char* turn = sqlite3_column_text(sel, 1);
        if (first && (std::memcmp(frs, prefix.data(), 64) != 0 || turn[0] != prefix[64])) {
          rc = SQLITE_DONE;
          break;
        }
        first = false;
        r.check += sqlite3_column_text(sel, 2)[1];
        ++r.rows_read;
      }
      sql_ok(rc, db, SQLITE_DONE);
      sql_ok(sqlite3_reset(sel), db);
    }
    sql_ok(sqlite3_finalize(sel), db);
    sql_ok(sqlite3_close(db), nullptr);
  });
}
#endif

}  // namespace

int main() {
  char tmpl[] = "/tmp/kly_bench_index_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::string dir = tmpl;
  const int reps = repetitions();
  for (long n : sizes({10000, 100000, 1000000}, 10000)) {
    const long seeks = std::min(n, 100000L);
    Workload w = make_workload(static_cast<int>(n), static_cast<int>(seeks));
    const std::string tag = "_" + std::to_string(n);
    Figure ins_ours, ins_peer, seek_ours, seek_peer;
    Result ours, peer;
    for (int rep = 0; rep < reps; ++rep) {
      ins_ours.add(engine_insert(w, dir));
      seek_ours.add(engine_seek(w, dir, ours));
#ifdef KLY_HAVE_SQLITE
      ins_peer.add(sqlite_insert(w, dir));
      seek_peer.add(sqlite_seek(w, dir, peer));
#endif
    }
    const double rows = static_cast<double>(n);
    std::printf("bench index_rows%s: %ld rows, %ld seeks, %ld rows read\n", tag.c_str(), n,
                seeks, ours.rows_read);
    print_rate("index_insert" + tag, ins_ours, rows, "rows/s");
    print_rate("index_seek_read" + tag, seek_ours, static_cast<double>(seeks), "seeks/s");
#ifdef KLY_HAVE_SQLITE
    if (peer.rows_read != ours.rows_read || peer.check != ours.check)
      fail("the two sides read different rows");
    print_rate("sqlite_insert" + tag, ins_peer, rows, "rows/s");
    print_rate("sqlite_seek_read" + tag, seek_peer, static_cast<double>(seeks), "seeks/s");
    print_rate_ratio("index_insert" + tag, ins_ours, rows, ins_peer, rows);
    print_rate_ratio("index_seek_read" + tag, seek_ours, static_cast<double>(seeks), seek_peer,
                     static_cast<double>(seeks));
#else
    std::printf("bench sqlite: not built (SQLite development files missing)\n");
#endif
    std::fflush(stdout);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
