// The database's files: the four paths built from a typed name, creating missing files with their
// first rows (MAKEDB), opening and closing the two tables, and loading the two header rows into
// the move list. Engine errors are not caught here: open_database's error frame takes them.
#pragma once

#include <string>
#include <vector>

#include "chess/game_state.h"
#include "movedb/database.h"
#include "movedb/schema.h"

namespace kly::movedb {

// Error codes raised by LOADHEADERS.
inline constexpr uint16_t kErrNoWhiteHeader = 7000;
inline constexpr uint16_t kErrReadWhiteHeader = 7001;
inline constexpr uint16_t kErrNoBlackHeader = 7002;
inline constexpr uint16_t kErrReadBlackHeader = 7003;

// Drive, folder and base name of the typed name with any extension dropped, plus the four fixed
// extensions. Blanks around the name are not part of it.
DatabasePaths database_paths(const std::string& name);
// True when the moves table file of the paths exists (found without regard to case) as the
// engine's file system tells; a file system that cannot tell says no (MAKEDB asks again, and
// raises, before it makes anything).
bool moves_file_exists(engine::Engine& engine, const DatabasePaths& paths);
// Copies the notebook's files that exist into folder under their names on disk (a private copy
// to read from; not synced), the tables' journals included. A file is copied up to its first
// megabyte of zero bytes, which the program never writes: a sparse table claiming millions of
// records nobody wrote costs a copy of what was written, and opening the copy mends its count at
// once; each file so cut adds a line to notes. Returns the four paths of the copy (a file that
// was not there is not made); raises the file error (errno with the file's name) of a file that
// cannot be read or written.
DatabasePaths copy_database_files(engine::Engine& engine, const DatabasePaths& paths,
                                  const std::string& folder,
                                  std::vector<std::string>* notes = nullptr);

// An error text with a working file's name ("GAMES.TXT.tmp", "GAMES.NDX.new": a table or an
// index being built beside the notebook) told as the notebook's file it was to become.
std::string told_as(std::string text, const std::string& working, const std::string& file);

// The name the notebook of the paths goes by in messages: its moves table's without the extension.
std::string notebook_name(const DatabasePaths& paths);
// Takes the holds of whichever of the two tables exist (table_hold.h), before anything reads or
// mends them; raises when another program holds one (nothing taken is kept then by the caller's
// close_database).
void hold_tables(Database& db);

// Opens one table of the notebook with its index (the moves and notes tables, and the games
// files beside them): the hold taken, what a stopped program left mended (each mend one line to
// messages), the clean-close mark removed, the journal in use; positioned on the first row in key
// order. Engine errors are raised.
void open_table(engine::Engine& engine, const std::string& table, const std::string& index,
                const TableDef& def, engine::Table& handle, DbMessages& messages,
                TableHold& hold, const std::string& notebook);

// Creates whichever of the two tables is missing with its index and first rows, and opens both.
// Returns 0, or -1 when a header row could not be read or written. Every completed file is on
// disk when it returns 0. REQUIRES: db.paths set; game.moves points to the move list.
int MAKEDB(Database& db, chess::GameState& game);
// Open one table with its index as the controlling index, on the first row in key order. An index
// left behind unsound or out of step by a stopped program is rebuilt from its table first.
void OPENMOVES(Database& db);
void OPENNOTES(Database& db);
// Closes the moves table and then the notes table (each only when open, each written and synced
// to the disk first) and empties both handles. Both are closed even when the first fails; the
// first failure is then raised.
void CLOSEDB(Database& db);
// Marks every move-list and alternates entry free.
void CLEARSTORED(chess::GameState& game);
// Loads the "W" and "B" header rows into move-list entries 0 and 1 (errors 7000-7003).
void LOADHEADERS(Database& db, chess::GameState& game);

// A table kept beside the notebook's four files (the training table): created empty with its
// index when missing (built under working names and put in place whole), and opened, mended and
// closed exactly as the notebook's own tables are, under a hold of its own. The open raises
// engine errors; the close is as CLOSEDB's for one table (the clean-close mark written after a
// close that succeeded whole) and raises its first failure.
void make_side_table(engine::Engine& engine, const std::string& table, const std::string& index,
                     const TableDef& def);
void open_side_table(Database& db, const std::string& table, const std::string& index,
                     const TableDef& def, engine::Table& handle, TableHold& hold);
void close_side_table(Database& db, const std::string& table, const std::string& index,
                      engine::Table& handle, TableHold& hold);

// The 65-character key of a header row: 64 blanks and the side letter.
std::string header_key(char side);

}  // namespace kly::movedb
