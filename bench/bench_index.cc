// The moves index under load, against SQLite doing the same work. Stores N = 100,000 rows of the
// moves-table shape through the engine with the 69-character index FRS+TURN+SRC+DST kept up to
// date, then makes 100,000 seeks of 65-character prefixes (a position and the side to move: 90 in
// 100 of stored positions), each followed by reading up to 12 rows in key order. SQLite gets a
// table of the same columns with an index on the key, its inserts in one transaction, and the
// same seeks as "first row at or after the prefix, that row's key beginning with the prefix".
// The engine runs with its own cache sizes (16 shared index pages), then with 64 KB (128 pages) of index cache.
//
//   bench_index [N]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/dbf_table.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/ndx_index.h"
#include "engine/ndx_position.h"
#include "engine/page_cache.h"

#ifdef KLY_HAVE_SQLITE
#include <sqlite3.h>
#endif

using namespace kly::engine;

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

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Result {
  double insert_rows_per_s = 0;
  double seek_rows_per_s = 0;   // rows read after the seeks
  double seeks_per_s = 0;
  long rows_read = 0;
};

Result run_engine(const Workload& w, const std::string& dir, uint32_t cache_budget) {
  Result r;
  ErrorFrame frame;
  int code = frame.run([&] {
    std::string table = dir + "/moves.dbf", index = dir + "/moves.ndx";
    std::filesystem::remove(table);
    std::filesystem::remove(index);
    FieldDescriptor fields[kFieldCount] = {};
    for (int i = 0; i < kFieldCount; ++i) {
      std::strcpy(fields[i].name, kMovesFields[i].name);
      fields[i].type = 'C';
      fields[i].width = static_cast<uint8_t>(kMovesFields[i].width);
    }
    dbf_create(program_engine(), table.c_str(), kFieldCount, fields);
    ndx_create(program_engine(), index.c_str(), "FRS+TURN+SRC+DST", 0, 69);
    cache_resize(program_engine().shared_cache(), cache_budget);

    auto start = std::chrono::steady_clock::now();
    DbfTable* t = dbf_open(program_engine(), table.c_str(), 0);
    ndx_open(*t, index.c_str(), 1);
    for (const std::string& row : w.rows) {
      dbf_append(*t);
      std::memcpy(dbf_write_record(*t), row.data(), kRowBytes);
    }
    dbf_close(t);
    r.insert_rows_per_s = static_cast<double>(w.rows.size()) / seconds_since(start);

    start = std::chrono::steady_clock::now();
    t = dbf_open(program_engine(), table.c_str(), 0);
    ndx_open(*t, index.c_str(), 1);
    unsigned long check = 0;
    for (const std::string& prefix : w.prefixes) {
      if (!dbf_seek(*t, prefix.c_str())) continue;
      for (int i = 0; i < 12 && dbf_status(*t) == kOnRecord; ++i) {
        check += dbf_read_record(*t)[66];
        ++r.rows_read;
        if (i < 11) dbf_go(*t, 1, 1);
      }
    }
    dbf_close(t);
    double s = seconds_since(start);
    r.seeks_per_s = static_cast<double>(w.prefixes.size()) / s;
    r.seek_rows_per_s = static_cast<double>(r.rows_read) / s;
    if (check == 1) std::printf(" ");  // keeps the reads
  });
  if (code != 0) {
    std::fprintf(stderr, "engine error %d: %s\n", code, frame.message() ? frame.message() : "");
    std::exit(1);
  }
  cache_resize(program_engine().shared_cache(), 8192);
  return r;
}

#ifdef KLY_HAVE_SQLITE
void sql_ok(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

Result run_sqlite(const Workload& w, const std::string& dir) {
  Result r;
  std::string path = dir + "/moves.sqlite";
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  sql_ok(sqlite3_open(path.c_str(), &db), db);
  sql_ok(sqlite3_exec(db,
                      "CREATE TABLE moves(FRS TEXT, TURN TEXT, SRC TEXT, DST TEXT, DN TEXT, "
                      "AN TEXT, PM TEXT, PC TEXT, FLAG TEXT, NOTENUM TEXT);"
                      "CREATE INDEX moves_key ON moves(FRS, TURN, SRC, DST);",
                      nullptr, nullptr, nullptr),
         db);

  auto start = std::chrono::steady_clock::now();
  sqlite3_stmt* ins = nullptr;
  sql_ok(sqlite3_prepare_v2(db, "INSERT INTO moves VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr),
         db);
  sql_ok(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  for (const std::string& row : w.rows) {
    int at = 0;
    for (int f = 0; f < kFieldCount; ++f) {
      sqlite3_bind_text(ins, f + 1, row.data() + at, kMovesFields[f].width, SQLITE_STATIC);
      at += kMovesFields[f].width;
    }
    sql_ok(sqlite3_step(ins), db);
    sqlite3_reset(ins);
  }
  sql_ok(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_finalize(ins);
  r.insert_rows_per_s = static_cast<double>(w.rows.size()) / seconds_since(start);

  start = std::chrono::steady_clock::now();
  sqlite3_stmt* sel = nullptr;
  sql_ok(sqlite3_prepare_v2(db,
                            "SELECT * FROM moves WHERE (FRS, TURN, SRC, DST) >= (?, ?, '', '') "
                            "ORDER BY FRS, TURN, SRC, DST LIMIT 12",
                            -1, &sel, nullptr),
         db);
  unsigned long check = 0;
  for (const std::string& prefix : w.prefixes) {
    sqlite3_bind_text(sel, 1, prefix.data(), 64, SQLITE_STATIC);
    sqlite3_bind_text(sel, 2, prefix.data() + 64, 1, SQLITE_STATIC);
    bool first = true;
    while (sqlite3_step(sel) == SQLITE_ROW) {
      const unsigned char* frs = sqlite3_column_text(sel, 0);
      const unsigned char* turn = sqlite3_column_text(sel, 1);
      if (first && (std::memcmp(frs, prefix.data(), 64) != 0 || turn[0] != prefix[64])) break;
      first = false;
      check += sqlite3_column_text(sel, 2)[0];
      ++r.rows_read;
    }
    sqlite3_reset(sel);
  }
  sqlite3_finalize(sel);
  double s = seconds_since(start);
  r.seeks_per_s = static_cast<double>(w.prefixes.size()) / s;
  r.seek_rows_per_s = static_cast<double>(r.rows_read) / s;
  if (check == 1) std::printf(" ");
  sqlite3_close(db);
  return r;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  if (n < 1) n = 100000;
  Workload w = make_workload(n, 100000);
  char tmpl[] = "/tmp/kly_bench_index_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  std::string dir = tmpl;

  Result ours = run_engine(w, dir, 8192);
  Result big = run_engine(w, dir, 1u << 16);
  std::printf("bench index_insert: %.0f rows/s\n", ours.insert_rows_per_s);
  std::printf("bench index_seek: %.0f seeks/s\n", ours.seeks_per_s);
  std::printf("bench index_seek_read: %.0f rows/s\n", ours.seek_rows_per_s);
  std::printf("bench index_insert_cache_64k: %.0f rows/s\n", big.insert_rows_per_s);
  std::printf("bench index_seek_read_cache_64k: %.0f rows/s\n", big.seek_rows_per_s);
#ifdef KLY_HAVE_SQLITE
  Result peer = run_sqlite(w, dir);
  if (peer.rows_read != ours.rows_read)
    std::fprintf(stderr, "note: rows read differ: engine %ld, sqlite %ld\n", ours.rows_read,
                 peer.rows_read);
  std::printf("bench sqlite_insert: %.0f rows/s\n", peer.insert_rows_per_s);
  std::printf("bench sqlite_seek: %.0f seeks/s\n", peer.seeks_per_s);
  std::printf("bench sqlite_seek_read: %.0f rows/s\n", peer.seek_rows_per_s);
  std::printf("ratio index_insert: %.3f\n", ours.insert_rows_per_s / peer.insert_rows_per_s);
  std::printf("ratio index_seek_read: %.3f\n", ours.seek_rows_per_s / peer.seek_rows_per_s);
  std::printf("ratio index_insert_cache_64k: %.3f\n", big.insert_rows_per_s / peer.insert_rows_per_s);
  std::printf("ratio index_seek_read_cache_64k: %.3f\n", big.seek_rows_per_s / peer.seek_rows_per_s);
#else
  std::printf("bench sqlite: not built (SQLite development files missing)\n");
#endif
  std::filesystem::remove_all(dir);
  return 0;
}
