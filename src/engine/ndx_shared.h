// The index side of the shared open modes. While a table's indexes change, this program holds
// the semaphore byte of every index file, so pages read then are stable. Another program changed
// the index when its header bytes (write counter at byte 20, root, page count) differ from the
// copy or the file's size or change times differ from those seen last (the one-byte counter
// alone comes round after 256 writes): the copy is then reloaded and every cached page of the
// index dropped, to be read again. Each index this program changes is written at once, header
// and pages, with the counter advanced.
#pragma once

#include "engine/dbf_table.h"
#include "engine/ndx_tree.h"

namespace kly::engine {

// Locks the semaphore byte of every open index of the table (flagging each); unlock releases
// every flagged one and never raises.
void ndx_lock_all(DbfTable& t);
void ndx_unlock_all(DbfTable& t);

// Reloads the header copy and drops the cached pages when another program wrote the index.
void ndx_reload_if_changed(NdxIndex& ix);
// Notes the index file's size and change times as this program sees them now.
void ndx_note_file_state(NdxIndex& ix);
// The same for every open index of a shared table, under the index locks (before seeking and
// positioning, so that another program's entries are seen). Nothing in single-user mode.
void ndx_refresh_shared(DbfTable& t);

// Advances the write counter and writes the header and every changed page of the index.
void ndx_write_shared(NdxIndex& ix);

}  // namespace kly::engine
