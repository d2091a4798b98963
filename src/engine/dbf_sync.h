// Making a table's changes durable: dbf_sync commits the table (indexes brought up to date, the
// record, the header and every changed index page written back) and then asks the system to put
// the table file and each open index file on the disk before it returns. sync_folder_of does the
// same for the folder entry of a newly created file. Both raise errno on failure.
#pragma once

#include "engine/dbf_table.h"
#include "engine/file_system.h"

namespace kly::engine {

void dbf_sync(DbfTable& t);

// Commits as dbf_sync does (records, header, index pages, in that order) but waits for the table
// file and its memo file only: one wait on the disk instead of one per file (the index pages go
// to the system's cache and reach the disk with its own write-back or the next dbf_sync). After a power cut the indexes may then lag behind the table; only a
// caller that checks them against the table at its next open may use it (the move database
// does, unless it closed cleanly: movedb/clean_close.h). A table with a journal waits for its
// journal instead (table_journal.h).
void dbf_sync_table(DbfTable& t);

// Syncs the folder that holds path (the current folder for a bare name).
void sync_folder_of(Engine& engine, const char* path);
void sync_folder_of(FileSystem& fs, const char* path);

}  // namespace kly::engine
