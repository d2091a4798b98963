// The index side of the shared open modes. While a table's indexes change, this program holds
// the semaphore byte of every index file, so pages read then are stable. A header whose write
// counter (byte 20 of page 0) differs from the copy means another program changed the index: the
// copy is reloaded and every cached page of the index dropped, to be read again. Each index this
// program changes is written at once, header and pages, with the counter advanced.
#pragma once

#include "engine/dbf_table.h"
#include "engine/ndx_tree.h"

namespace kly::engine {

// Locks the semaphore byte of every open index of the table (flagging each); unlock releases
// every flagged one and never raises.
void ndx_lock_all(DbfTable& t);
void ndx_unlock_all(DbfTable& t);

// Reloads the header copy and drops the cached pages when another program wrote the header.
void ndx_reload_if_changed(NdxIndex& ix);
// The same for every open index of a shared table, under the index locks (before seeking and
// positioning, so that another program's entries are seen). Nothing in single-user mode.
void ndx_refresh_shared(DbfTable& t);

// Advances the write counter and writes the header and every changed page of the index.
void ndx_write_shared(NdxIndex& ix);

}  // namespace kly::engine
