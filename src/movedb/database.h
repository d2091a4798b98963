// The open database: the moves and notes table handles (empty while no database is open; a
// handle still open when the database goes away is written back and closed), the
// four file paths of the typed name, the note space shared with the note editor, the note-number
// text kept between NEWNOTENUM and SAVENOTE, and the scratch records of the routines that rewrite
// rows. One object, owned by main next to the screens' context and passed by reference.
#pragma once

#include <string>
#include <vector>

#include "chess/move_record.h"
#include "engine/dbf_table.h"
#include "engine/engine.h"
#include "movedb/db_messages.h"
#include "movedb/schema.h"
#include "movedb/table_hold.h"
#include "notation/workspace.h"

namespace kly::movedb {

struct DatabasePaths {
  std::string moves;        // base + ".DBF"
  std::string moves_index;  // base + ".NDX"
  std::string notes;        // base + ".TXT"
  std::string notes_index;  // base + ".NTX"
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
  std::string typed_name;  // the name as last typed at the prompt, shown again at the next one
  // While set, the routines that store leave their changes in the engine's caches instead of
  // committing them one by one; the owner commits a whole batch with commit_batch.
  bool defer_commits = false;

  // The greatest note number a moves row holds, once the moves table has been read for it
  // (note_numbers.h); forgotten when the moves table is opened.
  uint32_t highest_move_note = 0;
  bool highest_move_note_known = false;
  // Set once a look for a free moves row found none; cleared when a row is freed or the moves
  // table is opened (moves_store.cc).
  bool moves_without_free_rows = false;
  // Numbers of replaced notes whose rows are freed once the moves rows that pointed at them are
  // on disk pointing at the new notes (commit_batch).
  std::vector<std::string> notes_to_free;

  // 13 lines of 30 characters in a 14-line buffer, no terminators.
  char note_space[kNoteSpaceLines][kNoteWidth] = {};
  char note_number[6] = "00000";

  chess::MoveRecord add_scratch{};    // ADDAMOVE
  chess::MoveRecord del_scratch{};    // DELALT
  chess::MoveRecord note_scratch{};   // NEWNOTENUM
  notation::Workspace workspace;      // the writers' buffers for SCANALTS
  NoteRow note_row{};
};

}  // namespace kly::movedb
