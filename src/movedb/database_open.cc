#include "movedb/database_open.h"

#include "engine/ndx_position.h"
#include "movedb/database_files.h"

namespace kly::movedb {

OpenResult open_database(Database& db, chess::GameState& game, bool create, DbError* error) {
  engine::dbf_set_exact(db.engine, false);
  CLEARSTORED(game);
  int made = 0;
  const bool ok = guarded(
      db,
      [&] {
        hold_tables(db);  // another program's notebook is refused before anything is touched
        if (create) {
          made = MAKEDB(db, game);
        } else {
          OPENMOVES(db);
          OPENNOTES(db);
        }
        if (made == 0) LOADHEADERS(db, game);
      },
      error);
  if (ok && made == 0) return OpenResult::kOpen;
  if (!ok) {
    close_database(db);
    return OpenResult::kFailed;
  }
  // A database that could not be made is closed again; a failure of that close is the error.
  return close_database(db, error) ? OpenResult::kNotMade : OpenResult::kFailed;
}

bool close_database(Database& db, DbError* error) {
  if (db.moves == nullptr && db.notes == nullptr) {
    db.moves_hold.release();  // an open that failed before a table was opened
    db.notes_hold.release();
    return true;
  }
  return guarded(db, [&] { CLOSEDB(db); }, error);
}

}  // namespace kly::movedb
