#include "movedb/index_compact.h"

#include <cstdio>
#include <utility>

#include "engine/dbf_sync.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/file_io.h"
#include "engine/ndx_check.h"
#include "engine/ndx_format.h"
#include "engine/ndx_index.h"
#include "engine/table_format.h"
#include "movedb/batch.h"
#include "movedb/clean_close.h"
#include "movedb/database_files.h"
#include "movedb/schema.h"

namespace kly::movedb {

namespace {

// The record count in the table file's header, or -1 when it cannot be read.
long record_count(engine::FileSystem& fs, const std::string& table) {
  const int fd = fs.open_read(table);
  if (fd < 0) return -1;
  uint8_t prefix[8] = {};
  const long got = fs.read_at(fd, 0, prefix, sizeof prefix);
  fs.close(fd);
  if (got != static_cast<long>(sizeof prefix)) return -1;
  return static_cast<long>(engine::get_le32(prefix + engine::kOffRecordCount));
}

// Builds the index of the closed table again whole under NAME.new, synced, and puts it in
// place of the old one, the folder synced. On an engine error the new file goes and the error
// goes on, told with the index's own name.
void rebuild(engine::Engine& engine, const std::string& table, const std::string& index,
             const TableDef& def) {
  engine::FileSystem& fs = engine.files();
  const std::string target = fs.resolve(index);
  const std::string fresh = target + ".new";
  uint16_t error = 0;
  std::string message;
  {
    engine::ErrorFrame frame(engine, 0);
    engine::Table t;
    const int code = frame.run([&] {
      engine::ndx_create(engine, fresh.c_str(), def.key_expression, def.key_type, def.key_length);
      t = engine::dbf_open(engine, table.c_str(), 0);
      engine::ndx_open(*t, fresh.c_str(), 1);
      engine::ndx_add_all(*t, 1);  // the new index is empty: built whole
      engine::dbf_sync(*t);
      engine::dbf_close(t);
    });
    if (code != 0) {
      error = frame.code() == 0 ? 1 : frame.code();
      if (frame.message() != nullptr) message = frame.message();
      if (t) {
        engine::ErrorFrame closing(engine, 0);
        closing.run([&] { engine::dbf_close(t); });
      }
    }
  }
  if (error != 0) {
    engine::ErrorFrame removing(engine, 0);
    removing.run([&] { engine::file_remove(fs, fresh); });
    message = told_as(message, fresh, target);
    engine::raise(error, message.empty() ? nullptr : message.c_str());
  }
  engine::file_rename(fs, fresh, target);
  engine::sync_folder_of(engine, target.c_str());
}

// Commits, syncs and closes the table (its journal goes with a clean close); the hold stays.
void close_table(engine::Table& handle) {
  if (!handle) return;
  engine::dbf_sync(*handle);
  engine::Table t = std::move(handle);
  engine::dbf_close(t);
}

}  // namespace

IndexShape index_shape(engine::Engine& engine, const std::string& table,
                       const std::string& index) {
  engine::FileSystem& fs = engine.files();
  IndexShape shape;
  const long count = record_count(fs, table);
  const engine::NdxTreeReport r = engine::check_tree_file(index, count, fs);
  engine::FileStatus st;
  if (fs.status(index, st) == 0) shape.file_bytes = st.size;
  shape.levels = r.depth;
  shape.pages = r.pages;
  shape.leaf_pages = r.leaf_pages;
  shape.entries = r.entries.size();
  // Every index of a notebook holds keys of one length; the checker's report says how many.
  const int key_length = r.entries.empty() ? 0 : static_cast<int>(r.entries.front().key.size());
  shape.fill = key_length == 0 ? 0.0 : r.fill(static_cast<uint16_t>(engine::ndx_keys_per_page(key_length)));
  shape.sound = r.ok() && count >= 0;
  return shape;
}

std::string describe_shape(const IndexShape& shape) {
  char line[256];
  std::snprintf(line, sizeof line, "%d levels, %u pages (%u leaves), %.1f%% full, %llu bytes",
                shape.levels, shape.pages, shape.leaf_pages, 100.0 * shape.fill,
                static_cast<unsigned long long>(shape.file_bytes));
  return line;
}

bool holds_no_moves(Database& db) {
  return engine::dbf_record_count(*db.moves) <= 2;  // the "W" and "B" header rows
}

void compact_indexes(Database& db, CompactReport* report) {
  engine::Engine& engine = db.engine;
  const DatabasePaths at = db.open_paths;
  CompactReport shapes;
  shapes.moves_before = index_shape(engine, at.moves, at.moves_index);
  shapes.notes_before = index_shape(engine, at.notes, at.notes_index);
  // What a batch still collects is committed as a batch commits: notes before moves, replaced
  // notes freed after.
  if (db.batch() != nullptr) db.batch()->commit();
  // Moves first, as the close does; then notes.
  close_table(db.moves);
  close_table(db.notes);
  rebuild(engine, at.moves, at.moves_index, kMovesTable);
  clean_mark_write(engine, at.moves, at.moves_index);
  rebuild(engine, at.notes, at.notes_index, kNotesTable);
  clean_mark_write(engine, at.notes, at.notes_index);
  shapes.moves_after = index_shape(engine, at.moves, at.moves_index);
  shapes.notes_after = index_shape(engine, at.notes, at.notes_index);
  // Opened again as at the open: each mark matches its pair, so nothing is walked.
  OPENMOVES(db);
  OPENNOTES(db);
  if (report != nullptr) *report = shapes;
}

}  // namespace kly::movedb
