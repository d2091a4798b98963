// Exact reads and writes on POSIX descriptors, and the two file-name helpers the table and index
// layers use: the position of a name's extension, and the absolute lower-case form of a name
// kept for messages (a file is always opened by the name given, never by that form).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kly::engine {

// Returns only when count bytes moved. A short read raises 0x1001; a failure raises errno (or
// 0x100D for a lock violation); a short write without failure raises 28 (no space).
void read_exact(int fd, void* buffer, size_t count);
void write_exact(int fd, const void* buffer, size_t count);
// Positions then reads or writes exactly.
void read_exact_at(int fd, uint64_t offset, void* buffer, size_t count);
void write_exact_at(int fd, uint64_t offset, const void* buffer, size_t count);

// The last "." of name begins its extension unless it is the first character or follows another
// "."; returns a pointer to that dot, or to the terminating zero when there is none.
const char* file_extension(const char* name);

// Rewrites name (a buffer of at least 128 characters) in place as an absolute path in lower case.
// A result over 127 characters raises 36 (name too long) with the name as message.
void full_path(char* name);
std::string full_path(const std::string& name);

// Open for read-write / create or truncate, resolving the name's case as the DOS layer does.
// Each returns a descriptor >= 0 or -1 with errno set.
int engine_open(const std::string& name);
int engine_create(const std::string& name);
// Size of an open file in bytes (seeks to its end); raises errno on failure.
uint64_t file_size(int fd);

}  // namespace kly::engine
