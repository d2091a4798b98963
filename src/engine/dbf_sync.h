// Making a table's changes durable: dbf_sync commits the table (indexes brought up to date, the
// record, the header and every changed index page written back) and then asks the system to put
// the table file and each open index file on the disk before it returns. sync_folder_of does the
// same for the folder entry of a newly created file. Both raise errno on failure.
#pragma once

#include "engine/dbf_table.h"
#include "engine/file_system.h"

namespace kly::engine {

void dbf_sync(DbfTable& t);

// Syncs the folder that holds path (the current folder for a bare name).
void sync_folder_of(Engine& engine, const char* path);
void sync_folder_of(FileSystem& fs, const char* path);

}  // namespace kly::engine
