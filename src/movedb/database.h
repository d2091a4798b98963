// The open database: the table engine it is opened through, where its routines show their lines,
// the moves and notes table handles (empty while no database is open; a handle still open when
// the database goes away is written back and closed) and the four file paths of the typed name.
// Beside them it keeps what its routines have learnt about the open tables (forgotten when they
// are opened again) and which batch, if any, is collecting its changes (batch.h). Scratch rows
// and notes belong to the routines that use them. One object, owned by main next to the screens'
// context and passed by reference.
#pragma once

#include <cstdint>
#include <string>

#include "engine/dbf_table.h"
#include "engine/engine.h"
#include "movedb/db_messages.h"
#include "movedb/table_hold.h"

namespace kly::movedb {

class Batch;

struct DatabasePaths {
  std::string moves;        // base + ".DBF"
  std::string moves_index;  // base + ".NDX"
  std::string notes;        // base + ".TXT"
  std::string notes_index;  // base + ".NTX"
};

// What the storing routines have found out about the open tables, so that they need not look
// again: forgotten when the moves table is opened (OPENMOVES).
struct TableFacts {
  // The greatest note number a moves row holds, once the moves table has been read for it
  // (note_numbers.h).
  uint32_t highest_move_note = 0;
  bool highest_move_note_known = false;
  // Set once a look for a free moves row found none; cleared when a row is freed
  // (moves_store.cc).
  bool moves_without_free_rows = false;
};

class Database {
 public:
  Database(engine::Engine& e, DbMessages& m) : engine(e), messages(m) {}
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  engine::Engine& engine;  // the program's table engine, which every table here is opened through
  DbMessages& messages;
  engine::Table moves;
  engine::Table notes;
  // The holds that keep other programs out of the two tables while they are open here, taken
  // before either is mended or opened and let go after both are closed (table_hold.h).
  TableHold moves_hold;
  TableHold notes_hold;
  DatabasePaths paths;
  DatabasePaths open_paths;  // the files of the tables open now (paths may change meanwhile)
  std::string typed_name;    // the name as last typed at the prompt, shown again at the next one

  // For the database routines.
  TableFacts& facts() { return facts_; }
  // The batch collecting this database's changes, or null when every change commits at once.
  Batch* batch() const { return batch_; }

 private:
  friend class Batch;

  TableFacts facts_;
  Batch* batch_ = nullptr;
};

}  // namespace kly::movedb
