// Making a table's changes durable: dbf_sync commits the table (indexes brought up to date, the
// record, the header and every changed index page written back) and then asks the system to put
// the table file and each open index file on the disk before it returns. sync_folder_of does the
// same for the folder entry of a newly created file. Both raise errno on failure.
#pragma once

#include <cstdint>
#include <vector>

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

// For a change of several existing records that must reach the table together: puts the records
// given (changed in the cache, not yet written) into the table's journal as one entry and waits
// for it, before the commit that follows writes them to the table one by one. A stop between
// those writes then finds them whole in the journal, which the next open replays. A table
// without a journal (shared modes, a memo file, a file system whose syncs are not durable, or a
// journal that could not be made) gets no entry: its commit is what it always was.
void dbf_journal_ahead(DbfTable& t, const std::vector<uint32_t>& records);

// Syncs the folder that holds path (the current folder for a bare name).
void sync_folder_of(Engine& engine, const char* path);
void sync_folder_of(FileSystem& fs, const char* path);

}  // namespace kly::engine
