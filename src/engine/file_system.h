// The engine's one seam to the file system: every open, create, positioned read and write, sync,
// lock, rename, remove, size and clock reading the engine makes goes through a FileSystem. The
// program uses the POSIX one; a test gives its engine its own (one that fails a chosen call, or
// that forgets every write after the last sync as a power loss would). Calls answer as POSIX does,
// a result and errno; the engine's callers (file_io, locks, dbf_sync) turn failures into raises.
// Each engine (engine.h) holds the file system it uses.
// Reads and writes are positioned: one call moves one range at one offset, never a seek and a
// transfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace kly::engine {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // A descriptor >= 0, or -1 with errno set. A name that does not exist as given is found without
  // regard to case within its folder (see platform/dos_files.h).
  virtual int open(const std::string& name) = 0;    // read-write
  virtual int create(const std::string& name) = 0;  // create or truncate, read-write
  virtual int close(int fd) = 0;                    // 0, or -1 with errno
  // The count moved (a read may stop short at the end of the file; a write may stop short on a
  // full disk), or -1 with errno.
  virtual long read_at(int fd, uint64_t offset, void* buffer, size_t count) = 0;
  virtual long write_at(int fd, uint64_t offset, const void* buffer, size_t count) = 0;
  // Makes the file's data durable (fdatasync); 0, or -1 with errno.
  virtual int sync(int fd) = 0;
  // Makes a folder's entries durable (the names created, renamed or removed in it).
  virtual int sync_folder(const std::string& folder) = 0;
  // Tells the system to start writing the file's changed data without waiting (a hint).
  virtual void start_writeback(int fd) = 0;
  // One attempt to lock (or unlock) length bytes at offset exclusively; 0, or -1 with errno.
  virtual int lock(int fd, uint64_t offset, uint64_t length, bool unlock) = 0;
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int remove(const std::string& name) = 0;
  // The file's size in bytes, or -1 with errno.
  virtual int64_t size(int fd) = 0;
  // The clock: seconds since the epoch.
  virtual std::time_t now() = 0;
};

// The program's file system: POSIX calls on plain descriptors.
FileSystem& posix_file_system();

}  // namespace kly::engine
