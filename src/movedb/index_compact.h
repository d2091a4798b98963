// Compacting an open notebook's indexes: each index file is built again whole from its table,
// bottom up from the sorted keys with its pages full (engine/ndx_build.h), where keys added one
// at a time leave pages about half full and the tree deeper. Crash-safe as the rebuild at open
// is: the new index is built beside the old one as NAME.NDX.new, synced, renamed into place and
// the folder synced; a stop before the rename leaves the old index and a leftover the next open
// removes, a stop after it the new one. The notebook stays held (table_hold.h) throughout, so no
// other program sees the tables closed in between; the clean-close mark of each new pair is
// written before the tables are opened again, so opening them costs no walk.
#pragma once

#include <cstdint>
#include <string>

#include "movedb/database.h"

namespace kly::movedb {

// The shape of one index file, as the tree checker finds it.
struct IndexShape {
  int levels = 0;
  uint32_t pages = 0;       // pages in the tree
  uint32_t leaf_pages = 0;
  uint64_t entries = 0;     // leaf entries (one per record)
  double fill = 0;          // keys in the tree's pages against what they could hold (0 to 1)
  uint64_t file_bytes = 0;
  bool sound = false;       // the checker found nothing wrong (the record count checked too)
};

// The shape of the index file of a table file, through the engine's file system.
IndexShape index_shape(engine::Engine& engine, const std::string& table, const std::string& index);

// Both indexes before and after.
struct CompactReport {
  IndexShape moves_before, moves_after, notes_before, notes_after;
};

// An index's shape in words: "10 levels, 2391 pages (1966 leaves), 52.1% full, 1224704 bytes".
std::string describe_shape(const IndexShape& shape);

// Whether the open database's moves table holds its two header rows and nothing else (a new
// notebook, or one nothing was ever stored in).
// REQUIRES: the moves table open.
bool holds_no_moves(Database& db);

// Builds both index files of the open database again whole. The tables are committed, synced and
// closed (the holds kept), each index rebuilt and put in place, the clean-close marks written,
// and the tables opened again. Engine errors are raised; the database is then left with its
// tables closed (close_database still lets the holds go).
// Changes a batch still collects are committed first (the batch stays).
// REQUIRES: the database open (open_database).
void compact_indexes(Database& db, CompactReport* report = nullptr);

}  // namespace kly::movedb
