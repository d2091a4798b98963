#include "movedb/read_in_place.h"

#include <cerrno>
#include <string>
#include <utility>

#include "engine/dbf_table.h"
#include "engine/error.h"
#include "engine/file_io.h"
#include "engine/file_system.h"
#include "engine/ndx_index.h"
#include "engine/ndx_position.h"
#include "engine/table_journal.h"
#include "movedb/clean_close.h"
#include "movedb/database_files.h"
#include "movedb/index_mend.h"
#include "movedb/schema.h"
#include "movedb/table_mend.h"

namespace kly::movedb {

SharedHold::Answer SharedHold::take(engine::FileSystem& fs, const std::string& table) {
  release();
  const int fd = fs.open_read(table);
  if (fd < 0) return Answer::kNoHolds;
  if (fs.share_file(fd) != 0) {
    const int error = errno;
    engine::engine_close(fs, fd);
    return error == EWOULDBLOCK || error == EAGAIN ? Answer::kHeldElsewhere : Answer::kNoHolds;
  }
  fs_ = &fs;
  fd_ = fd;
  return Answer::kTaken;
}

void SharedHold::release() {
  if (fd_ < 0) return;
  engine::engine_close(*fs_, fd_);
  fd_ = -1;
  fs_ = nullptr;
}

namespace {

// Whether opening the table and its index would read them as they are: closed cleanly and
// unchanged since, nothing a stopped program left beside them, and passing the checks that
// refuse a table (which only read). Asks only; raises what those checks raise.
bool opens_as_it_is(engine::Engine& engine, const std::string& table, const std::string& index,
                    const TableDef& def) {
  engine::FileSystem& fs = engine.files();
  if (!engine::file_exists(fs, table) || !engine::file_exists(fs, index)) return false;
  if (engine::file_exists(fs, engine::journal_file(fs, table))) return false;
  for (const std::string& left : {table + ".tmp", index + ".tmp", index + ".new"})
    if (engine::file_exists(fs, left)) return false;
  if (!clean_mark_matches(engine, table, index)) return false;
  check_table(fs, table, def, &def == &kMovesTable);
  return index_header_problem(index, def, fs).empty();
}

// Opens one table with its index as the controlling index, on the first row in key order, with
// no journal: nothing is written through it.
engine::Table open_as_it_is(engine::Engine& engine, const std::string& table,
                            const std::string& index) {
  engine::Table handle = engine::dbf_open(engine, table.c_str(), 0);
  engine::ndx_open(*handle, index.c_str(), -1);
  engine::dbf_go(*handle, 1, 0);
  return handle;
}

}  // namespace

ReadOpen open_to_read(Database& db, chess::GameState& game, ReadHolds& holds, DbError* error) {
  engine::dbf_set_exact(db.engine, false);
  CLEARSTORED(game);
  engine::FileSystem& fs = db.engine.files();
  for (const auto& [hold, table] :
       {std::pair{&holds.moves, &db.paths.moves}, std::pair{&holds.notes, &db.paths.notes}}) {
    const SharedHold::Answer answer = hold->take(fs, *table);
    if (answer == SharedHold::Answer::kTaken) continue;
    holds.moves.release();
    holds.notes.release();
    return answer == SharedHold::Answer::kHeldElsewhere ? ReadOpen::kHeldElsewhere
                                                        : ReadOpen::kNotInPlace;
  }
  bool as_it_is = false;
  const bool asked = guarded(
      db,
      [&] {
        as_it_is = opens_as_it_is(db.engine, db.paths.moves, db.paths.moves_index, kMovesTable) &&
                   opens_as_it_is(db.engine, db.paths.notes, db.paths.notes_index, kNotesTable);
      },
      nullptr);
  if (!asked || !as_it_is) {
    // The open through a copy says what is wrong, or mends it there.
    holds.moves.release();
    holds.notes.release();
    return ReadOpen::kNotInPlace;
  }
  const bool ok = guarded(
      db,
      [&] {
        db.facts() = TableFacts{};
        db.moves = open_as_it_is(db.engine, db.paths.moves, db.paths.moves_index);
        db.open_paths.moves = db.paths.moves;
        db.open_paths.moves_index = db.paths.moves_index;
        db.notes = open_as_it_is(db.engine, db.paths.notes, db.paths.notes_index);
        db.open_paths.notes = db.paths.notes;
        db.open_paths.notes_index = db.paths.notes_index;
        LOADHEADERS(db, game);
      },
      error);
  if (ok) return ReadOpen::kOpen;
  close_read(db, holds);
  return ReadOpen::kFailed;
}

bool close_read(Database& db, ReadHolds& holds, DbError* error) {
  bool ok = true;
  for (engine::Table* t : {&db.moves, &db.notes}) {
    if (!*t) continue;
    engine::Table table = std::move(*t);
    DbError failure;
    if (!guarded(db, [&] { engine::dbf_close(table); }, &failure) && ok) {
      ok = false;
      if (error != nullptr) *error = failure;
    }
  }
  holds.moves.release();
  holds.notes.release();
  return ok;
}

}  // namespace kly::movedb
