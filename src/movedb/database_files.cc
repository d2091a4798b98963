#include "movedb/database_files.h"

#include <cstring>

#include "engine/dbf_sync.h"
#include "engine/error.h"
#include "engine/field_value.h"
#include "engine/ndx_index.h"
#include "engine/ndx_position.h"
#include "movedb/index_mend.h"
#include "movedb/row_access.h"
#include "platform/dos_files.h"

namespace kly::movedb {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\' || c == ':'; }

void open_table(const std::string& table, const std::string& index, const TableDef& def,
                engine::DbfTable*& handle) {
  mend_index(table, index, def);
  handle = engine::dbf_open(table.c_str(), 0);
  engine::ndx_open(*handle, index.c_str(), -1);
  engine::dbf_go(*handle, 1, 0);
}

void create_table(const std::string& table, const std::string& index, const TableDef& def) {
  engine::dbf_create(table.c_str(), def.field_count, def.fields);
  engine::ndx_create(index.c_str(), def.key_expression, def.key_type, def.key_length);
}

// Fills an entry with the values of a header row and writes it into a new row.
int write_header_row(Database& db, chess::MoveRecord& entry, const char* side) {
  NEWMOVEROW(db);
  if (GETMOVE(db, entry) != 0) return -1;
  chess::set_field(entry.FRS, 64, "");
  chess::set_field(entry.TURN, 1, side);
  chess::set_field(entry.DN, 10, kHeaderRowText);
  chess::set_field(entry.AN, 6, "");
  chess::set_field(entry.PM, 1, "0");
  chess::set_field(entry.PC, 1, "0");
  chess::set_field(entry.NOTENUM, 5, "00000");
  entry.flags = 0;
  entry.src = 0;
  entry.dst = 0;
  return PUTMOVE(db, entry);
}

}  // namespace

DatabasePaths database_paths(const std::string& name) {
  size_t first = name.find_first_not_of(' ');
  size_t last = name.find_last_not_of(' ');
  std::string base = first == std::string::npos ? "" : name.substr(first, last - first + 1);
  // The base name is the part after the last separator; its extension starts at its last dot
  // unless that dot begins it.
  size_t start = 0;
  for (size_t i = 0; i < base.size(); ++i)
    if (is_separator(base[i])) start = i + 1;
  size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > start) base.erase(dot);
  return {base + kMovesTable.table_extension, base + kMovesTable.index_extension,
          base + kNotesTable.table_extension, base + kNotesTable.index_extension};
}

bool moves_file_exists(const DatabasePaths& paths) { return platform::dos_find_file(paths.moves); }

std::string header_key(char side) { return std::string(64, ' ') + side; }

int MAKEDB(Database& db, chess::GameState& game) {
  if (!platform::dos_find_file(db.paths.moves)) {
    create_table(db.paths.moves, db.paths.moves_index, kMovesTable);
    OPENMOVES(db);
    if (write_header_row(db, game.moves[0], "W") != 0) return -1;
    if (write_header_row(db, game.moves[1], "B") != 0) return -1;
  }
  if (!platform::dos_find_file(db.paths.notes)) {
    create_table(db.paths.notes, db.paths.notes_index, kNotesTable);
    OPENNOTES(db);
    NEWNOTEROW(db);
    engine::dbf_get_row(db.notes, &db.note_row);
    chess::set_field(db.note_row.NOTENUM, 5, "00000");
    chess::set_field(db.note_row.LINENUM, 1, "0");
    chess::set_field(db.note_row.TEXT, kNoteWidth, "");
    engine::dbf_put_row(db.notes, &db.note_row);
  } else {
    OPENNOTES(db);
  }
  if (db.moves == nullptr) OPENMOVES(db);
  commit_changes(db);
  engine::sync_folder_of(platform::dos_resolve(db.paths.moves).c_str());
  return 0;
}

void OPENMOVES(Database& db) {
  open_table(db.paths.moves, db.paths.moves_index, kMovesTable, db.moves);
}

void OPENNOTES(Database& db) {
  open_table(db.paths.notes, db.paths.notes_index, kNotesTable, db.notes);
}

void CLOSEDB(Database& db) {
  engine::DbfTable* moves = db.moves;
  engine::DbfTable* notes = db.notes;
  db.moves = nullptr;
  db.notes = nullptr;
  uint16_t first = 0;
  std::string message;
  for (engine::DbfTable* t : {moves, notes}) {
    if (t == nullptr) continue;
    engine::ErrorFrame frame(0);
    if (frame.run([&] { engine::dbf_close(t); }) != 0 && first == 0) {
      first = frame.code() == 0 ? 1 : frame.code();
      if (frame.message() != nullptr) message = frame.message();
    }
  }
  if (first != 0) engine::raise(first, message.empty() ? nullptr : message.c_str());
}

void CLEARSTORED(chess::GameState& game) {
  for (int i = 0; i < chess::kMoveListSize; ++i) game.moves[i].stored = 0;
  for (int i = 0; i < chess::kAlternatesSize; ++i) game.alternates[i].stored = 0;
}

void LOADHEADERS(Database& db, chess::GameState& game) {
  if (SEEKMOVE(db, header_key('W').c_str()) == 0) engine::raise(kErrNoWhiteHeader);
  if (GETMOVE(db, game.moves[0]) != 0) engine::raise(kErrReadWhiteHeader);
  game.moves[0].stored = 1;
  if (SEEKMOVE(db, header_key('B').c_str()) == 0) engine::raise(kErrNoBlackHeader);
  if (GETMOVE(db, game.moves[1]) != 0) engine::raise(kErrReadBlackHeader);
  game.moves[1].stored = 1;
}

}  // namespace kly::movedb
