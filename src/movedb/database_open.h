// Opening and closing a whole database for the screens and the tools: each call sets the seek
// mode the database routines rely on (a seek text is a key prefix), does the whole step under
// its own error frame and answers with a result, never with an engine error. A step that fails
// leaves nothing open.
#pragma once

#include "chess/game_state.h"
#include "movedb/database.h"
#include "movedb/error_boundary.h"

namespace kly::movedb {

enum class OpenResult {
  kOpen,     // both tables open, the header rows loaded into move-list entries 0 and 1
  kNotMade,  // a new database's header rows could not be written (MAKEDB answered -1)
  kFailed,   // an engine error, described in the DbError
};

// Opens the existing database of db.paths; with create, first makes whichever files are missing
// (MAKEDB). Marks every move-list and alternates entry free before loading the header rows.
// REQUIRES: db.paths set; game.moves and game.alternates point to their arrays.
OpenResult open_database(Database& db, chess::GameState& game, bool create, DbError* error);

// Closes both tables (everything pending is written). Never raises: false with the first error.
bool close_database(Database& db, DbError* error = nullptr);

}  // namespace kly::movedb
