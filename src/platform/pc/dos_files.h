// DOS file services on POSIX: open, create, read, write, seek, close on plain descriptors, the
// directory search for a normal file, the current directory, the date and time of day, byte-range
// locks and the extended error code. A name that does not exist as given is matched without regard
// to case within its folder, as DOS did, so a file copied from a DOS disk as GAMES.DBF opens when
// the user types games.dbf.
#pragma once

#include <cstdint>
#include <string>

namespace kly::platform {

// The name as it exists on disk: the name itself when it exists, else the first entry (in byte
// order) of its folder, and of each folder on the way, that equals it without regard to case;
// where nothing matches, the rest of the name as typed (so creating it makes it as typed).
// Backslashes are taken as folder separators.
std::string dos_resolve(const std::string& name);

// Each returns a descriptor >= 0 or -1 with errno set. Both resolve the name first, so creating
// games.dbf where GAMES.DBF exists truncates GAMES.DBF. A folder cannot be opened.
enum class DosAccess { kRead, kWrite, kReadWrite };
int dos_open(const std::string& name, DosAccess access);
int dos_create(const std::string& name);  // create or truncate, read-write
// Read and write return the count moved (a short read at the end of the file) or -1.
long dos_read(int fd, void* buffer, unsigned long count);
long dos_write(int fd, const void* buffer, unsigned long count);
long dos_seek(int fd, long offset, int whence);  // whence as lseek; the new position or -1
int dos_close(int fd);

// Byte-range lock and unlock (an exclusive advisory lock; locks of this process never conflict
// with each other). 0, or -1 with errno set when another process holds the range.
int dos_lock(int fd, long offset, long length);
int dos_unlock(int fd, long offset, long length);

// The DOS extended error code for an errno value: 2 file not found, 3 path not found, 4 too many
// open files, 5 access denied, 6 invalid handle, 33 lock violation, 80 file exists, 31 otherwise.
int dos_error_code(int errno_value);

// Directory search for a normal file (service 0x4E): true when a regular file of that name
// exists, matched as dos_resolve matches.
bool dos_find_file(const std::string& name);

std::string dos_current_directory();

struct DosDate {
  int year, month, day, weekday;  // weekday 0 Sunday .. 6 Saturday
};
struct DosTime {
  int hour, minute, second, hundredths;
};
DosDate dos_get_date();
DosTime dos_get_time();

}  // namespace kly::platform
