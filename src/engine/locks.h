// Byte-range locks of the shared open modes, on POSIX fcntl record locks: the semaphore byte that
// serialises appends, header writes and index updates, the probe byte tried once at open, the header
// region and one region per record. A lock attempt that fails is retried, waiting for the
// clock's second to change between attempts (at most about one second).
#pragma once

#include <cstdint>

namespace kly::engine {

struct DbfTable;
class Engine;

inline constexpr uint64_t kSemaphoreOffset = 0x0FFFFFFF;
inline constexpr uint64_t kProbeOffset = 0x0FFFFFFE;

// The engine's retry count (5); values below 1 are ignored.
void lock_set_retries(Engine& engine, int count);
int lock_retries(const Engine& engine);

// Locks (or with unlock set, releases once, ignoring failure) length bytes at offset. After the
// last failed attempt raises 0x100D (held by another program), 12312 (bad descriptor) or 12313.
void lock_range(Engine& engine, int fd, uint64_t offset, uint64_t length, bool unlock);
void lock_semaphore(Engine& engine, int fd, bool unlock);

// One attempt on the probe byte: 0 locks work (released again), 1 another program holds it,
// -1 the file system does not support locks.
int lock_probe(Engine& engine, int fd);

// Record locks of a table in modes 2 and 4 (answer 1 at once in mode 1 or while the whole file is
// locked). Record 0 means the current record. lock_record answers 0 when another program holds
// the record. unlock_record writes the table's changed record back before releasing it.
int lock_record(DbfTable& t, uint32_t record);
void unlock_record(DbfTable& t, uint32_t record);
// Releases every record region and the semaphore byte if held; the lock state becomes 0.
void release_all_locks(DbfTable& t);
// True when this program may change record n: the whole file is locked or n is in the lock list.
bool record_is_locked(const DbfTable& t, uint32_t record);

}  // namespace kly::engine
