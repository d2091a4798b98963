#include "engine/dbf_sync.h"

#include <cerrno>
#include <string>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/file_system.h"
#include "engine/ndx_tree.h"

namespace kly::engine {

namespace {

void sync_fd(FileSystem& fs, int fd, const char* what) {
  if (fd < 0) return;
  if (fs.sync(fd) != 0 && errno != EINVAL) raise_errno(what);
}

// Starts writing a file's changed pages without waiting, so that the files of a table go to the
// disk together and the syncs that follow mostly wait for one another's work.
void start_writeback(FileSystem& fs, int fd) {
  if (fd >= 0) fs.start_writeback(fd);
}

// Before a commit that waits for the table file itself, its records are put on the disk ahead of
// the header that counts them: the disk may write a file's changed blocks in any order, and a
// power cut that found the new count written without them would leave records never written
// (zeros, or part of a record) inside the count. So a cut between the two syncs leaves whole
// records past the count, which opening takes in. A table with a journal that takes this commit
// needs no such wait (the journal's entry holds the records and the header together).
// (A full sync waits for the table whatever the journal could take.)
void records_before_count(DbfTable& t, bool full_sync) {
  if (t.shared() || !t.table_changed) return;
  dbf_write_records(t);
  if (!full_sync && t.journal != nullptr && !t.journal->waits_for_table(t.header_length)) return;
  try {
    sync_fd(t.engine->files(), t.fd, t.path);
  } catch (const EngineError&) {
    // The header is not written after records whose sync failed (they may be lost): the file
    // keeps its old count until a later commit, and opening takes in what reached the disk.
    t.table_changed = false;
    throw;
  }
}

// Commits the table and starts all its files toward the disk.
void commit_and_start(DbfTable& t) {
  records_before_count(t, true);
  dbf_commit(t);
  FileSystem& fs = t.engine->files();
  start_writeback(fs, t.fd);
  for (NdxIndex* ix : slot_indexes(t)) {
    if (ix != nullptr) start_writeback(fs, ix->fd);
  }
}

}  // namespace

void dbf_sync(DbfTable& t) {
  commit_and_start(t);
  FileSystem& fs = t.engine->files();
  sync_fd(fs, t.fd, t.path);
  for (NdxIndex* ix : slot_indexes(t)) {
    if (ix != nullptr) sync_fd(fs, ix->fd, ix->path.c_str());
  }
  sync_fd(fs, t.memo_fd, t.path);
  if (t.journal != nullptr) t.journal->synced();
}

void dbf_sync_table(DbfTable& t) {
  // The index files are not started toward the disk here: their writes would share the disk
  // with the table's, which is the one waited for.
  records_before_count(t, false);
  dbf_commit(t);
  if (t.journal != nullptr) {
    t.journal->commit();
    return;
  }
  FileSystem& fs = t.engine->files();
  sync_fd(fs, t.fd, t.path);
  sync_fd(fs, t.memo_fd, t.path);
}

void sync_folder_of(Engine& engine, const char* path) { sync_folder_of(engine.files(), path); }

void sync_folder_of(FileSystem& fs, const char* path) {
  std::string folder(path);
  size_t slash = folder.find_last_of("/\\");
  folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : folder.substr(0, slash));
  if (fs.sync_folder(folder) != 0 && errno != EINVAL) raise_errno(path);
}

}  // namespace kly::engine
