// Exact positioned reads and writes and the other file calls of the tables and indexes, through
// the engine's file system; and two file-name helpers: the position of a name's extension, and
// the absolute lower-case form of a name kept for messages (a file is always opened by the name
// given, never by that form).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/file_system.h"

namespace kly::engine {

// Each reads or writes exactly count bytes at offset, through the file system given, and
// returns only when they moved. A short read raises 0x1001; a failure raises errno (or 0x100D for
// a lock violation); a write that moves nothing without a failure raises 28 (no space).
void read_exact_at(FileSystem& fs, int fd, uint64_t offset, void* buffer, size_t count);
void write_exact_at(FileSystem& fs, int fd, uint64_t offset, const void* buffer, size_t count);

// The last "." of name begins its extension unless it is the first character or follows another
// "."; returns a pointer to that dot, or to the terminating zero when there is none.
const char* file_extension(const char* name);

// Rewrites name (a buffer of at least 128 characters) in place as an absolute path in lower case.
// A result over 127 characters raises 36 (name too long) with the name as message.
void full_path(char* name);
std::string full_path(const std::string& name);

// Open for read-write / create or truncate, resolving the name's case as the DOS layer does.
// Each returns a descriptor >= 0 or -1 with errno set.
int engine_open(FileSystem& fs, const std::string& name);
int engine_create(FileSystem& fs, const std::string& name);
// Closes a descriptor: engine_close ignores a failure, close_file raises errno with the name.
void engine_close(FileSystem& fs, int fd);
void close_file(FileSystem& fs, int fd, const char* name);
// Creates (or truncates) a file holding exactly the bytes given; raises errno with the name.
void write_new_file(FileSystem& fs, const std::string& path, const void* bytes, size_t count);
// Size of an open file in bytes; raises errno on failure.
uint64_t file_size(FileSystem& fs, int fd);
// Cuts an open file to size bytes; raises errno with the name on failure.
void file_truncate(FileSystem& fs, int fd, uint64_t size, const std::string& name);
// True when a plain file of that name is there (found as open finds it), false when there is
// none; any other failure to tell raises errno with the name (a disk that cannot answer is not
// taken for a missing file).
bool file_exists(FileSystem& fs, const std::string& name);
// Makes a copy of the file from under the name to (created or truncated; synced when durable
// is set); raises errno with the name of the file that failed.
void copy_file(FileSystem& fs, const std::string& from, const std::string& to, bool durable);
// Renames a file, raising errno with the target's name on failure.
void file_rename(FileSystem& fs, const std::string& from, const std::string& to);
// Removes a file if it is there; a failure is ignored (the name may never have been made).
void file_remove(FileSystem& fs, const std::string& name);

}  // namespace kly::engine
