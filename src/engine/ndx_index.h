// Index files on a table: creating them, opening them into the table's ten slots, closing them,
// and keeping every open index up to date when a record changes (dbf_flush). The first change of
// a record after a flush keeps each index's present key of it (the old key); the flush then moves
// the record's entry from the old key to the new one. The table layer reaches this module only
// through the hooks ndx_open installs in the handle.
#pragma once

#include <cstdint>
#include <string>

#include "engine/dbf_table.h"
#include "engine/ndx_tree.h"

namespace kly::engine {

// Creates or replaces an index holding no keys. An expression over 487 characters raises 12301,
// a key length outside 1 to 100 raises 12303 (both with the path). A numeric index keeps 8-byte
// reals whatever key length is given.
void ndx_create(Engine& engine, const char* path, const char* expression, int numeric,
                int key_length);

// Opens an index on the table into slot (below 0: the first empty slot of 1 to 9; none free raises
// 12294, a taken or impossible slot 12295). Returns the slot. A header that does not describe a
// usable index raises 12297.
int ndx_open(DbfTable& t, const char* path, int slot);

// Brings every open index of the table up to date for the current record if it changed; in the
// automatic-lock mode it also releases the record locks, whether or not anything changed.
void dbf_flush(DbfTable& t);

// The key of the current record in this index (key-length bytes). A key expression that yields
// neither text, number nor date raises 0x4002.
std::string ndx_record_key(NdxIndex& ix, DbfTable& t);

// An index file opened by itself, outside any table (tools and tests): the same checks and page
// cache as ndx_open. ndx_close_file writes the header if it changed, every changed page, closes
// the file and empties the handle (also when that fails; the failure is then raised). An empty
// handle is ignored.
Index ndx_open_file(Engine& engine, const char* path, uint16_t open_mode);
void ndx_close_file(Index& ix);

// Adds an entry for every record of the table to the index in slot (an index opened on a table
// that already holds records lacks their entries). Records whose entry is present are skipped.
// An index that holds no key (a new one) is built whole, its pages full (ndx_build.h), in the
// single-user mode.
void ndx_add_all(DbfTable& t, int slot);

// The index in a slot of the table, or null (the slot keeps it).
NdxIndex* ndx_slot(DbfTable& t, int slot);

}  // namespace kly::engine
