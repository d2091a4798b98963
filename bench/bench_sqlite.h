// The SQLite peer's one check: every call's result is compared with the one it must give, and
// anything else ends the bench with SQLite's message: a peer call that failed quietly would make
// that side look faster than it is.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace kly::bench {

inline void sql_ok(int rc, sqlite3* db, int want = SQLITE_OK) {
  if (rc != want) {
    std::fprintf(stderr, "sqlite (%d): %s\n", rc, db ? sqlite3_errmsg(db) : "");
    std::exit(1);
  }
}

}  // namespace kly::bench
