// The engine's one seam to the file system: every open, create, positioned read and write, sync,
// lock, rename, second name, remove, cut, size and status query and clock reading the engine and
// the move database make on a notebook's files goes through a FileSystem. The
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

// What the system tells of a file.
struct FileStatus {
  bool regular = false;     // a plain file (not a folder or a device)
  uint64_t size = 0;        // bytes
  int64_t modified_ns = 0;  // last change of its data, nanoseconds since the epoch
  int64_t changed_ns = 0;   // last change of its data or its entry (names, rights)
  uint64_t number = 0;      // the file's number on its device (the same file under two names)
  uint64_t device = 0;      // the device that holds it (a number and a device name one file)
  int64_t born_ns = 0;      // when the file was made, where the system tells it; else 0
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The name as it is found on disk: the name itself when it exists, else the entry of its folder
  // (and of each folder on the way) equal to it without regard to case, else the name as given.
  // open, open_read, create and status find names this way; rename, link and remove take the
  // names they are given.
  virtual std::string resolve(const std::string& name) = 0;
  // A descriptor >= 0, or -1 with errno set; the name is found as resolve finds it.
  virtual int open(const std::string& name) = 0;       // read-write
  virtual int open_read(const std::string& name) = 0;  // read only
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
  // Whether a completed sync survives a power cut or the program's end, so that a journal written
  // and synced before a change can give the change back. A file system held in memory says no,
  // and the engine gives the tables opened through it no journal.
  virtual bool durable_sync() const = 0;
  // Tells the system to start writing the file's changed data without waiting (a hint).
  virtual void start_writeback(int fd) = 0;
  // One attempt to lock (or unlock) length bytes at offset exclusively; 0, or -1 with errno.
  virtual int lock(int fd, uint64_t offset, uint64_t length, bool unlock) = 0;
  // Takes the whole file's exclusive hold for this descriptor, kept until it is closed: another
  // descriptor of the file, opened by this program or by another, is refused it while it is held
  // (unlike the byte-range locks above, which a program shares among all its descriptors). One
  // attempt; 0, or -1 with errno (EWOULDBLOCK when another descriptor holds it; ENOLCK, ENOTSUP
  // or EINVAL where the file system keeps no such holds). The browser's files: always 0.
  virtual int hold_file(int fd) = 0;
  // Takes the whole file's shared hold for this descriptor, kept until it is closed: any number
  // of descriptors share it, and while one does no descriptor gets the exclusive hold above (nor
  // the shared one while another descriptor holds that). One attempt; 0, or -1 with errno as
  // hold_file. Here: a file system that keeps no shared holds (ENOTSUP).
  virtual int share_file(int fd);
  virtual int rename(const std::string& from, const std::string& to) = 0;
  // Gives the file named from a second name to (which must not exist); 0, or -1 with errno
  // (EPERM, EXDEV or ENOTSUP where the file system cannot give one).
  virtual int link(const std::string& from, const std::string& to) = 0;
  virtual int remove(const std::string& name) = 0;
  // Cuts (or lengthens with zeros) the file to size bytes; 0, or -1 with errno.
  virtual int truncate(int fd, uint64_t size) = 0;
  // The file's size in bytes, or -1 with errno.
  virtual int64_t size(int fd) = 0;
  // The status of a named file (found as open finds it) or of an open one; 0, or -1 with errno
  // (ENOENT or ENOTDIR when there is no such name).
  virtual int status(const std::string& name, FileStatus& out) = 0;
  virtual int status(int fd, FileStatus& out) = 0;
  // The clock: seconds since the epoch.
  virtual std::time_t now() = 0;

  // Makes a new file, read-write, failing with EEXIST when the name is taken (O_CREAT | O_EXCL,
  // the name taken as given); a descriptor >= 0, or -1 with errno.
  virtual int create_new(const std::string& name);
  // Who this program is, for a file that names the program holding a notebook: its process
  // number and the name of its host; and whether a program of that number runs on this host now.
  virtual long program_number();
  virtual std::string host_name();
  virtual bool program_runs(long number);
};

// The program's file system: POSIX calls on plain descriptors, on a disk whose syncs are durable.
FileSystem& posix_file_system();
// The browser's file system: the same calls on files the page holds in memory and copies to its
// storage as a whole; a sync there only marks the files changed, so it is not durable.
FileSystem& browser_file_system();

}  // namespace kly::engine
