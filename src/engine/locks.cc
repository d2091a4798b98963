// Byte-range locks through the engine's file system (fcntl record locks in the POSIX one) and
// the record lock list of a table. POSIX record locks belong to the process, so they coordinate
// separate programs (the shared open modes) and never conflict within one program.
#include "engine/locks.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "engine/dbf_table.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/error_codes.h"

namespace kly::engine {

namespace {

int try_lock(Engine& engine, int fd, uint64_t offset, uint64_t length, bool unlock) {
  return engine.files().lock(fd, offset, length, unlock);
}

bool is_lock_violation(int e) { return e == EACCES || e == EAGAIN; }

// Waits until the seconds of the clock change: at most about one second.
void wait_for_next_second(FileSystem& fs) {
  std::time_t start = fs.now();
  struct timespec step = {0, 20 * 1000 * 1000};
  for (int i = 0; i < 60 && fs.now() == start; ++i) ::nanosleep(&step, nullptr);
}

bool locks_apply(const DbfTable& t) { return t.shared() && t.lock_state != 1; }

}  // namespace

void lock_set_retries(Engine& engine, int count) {
  if (count > 0) engine.lock_retries = count;
}
int lock_retries(const Engine& engine) {
  return engine.lock_retries;
}

void lock_range(Engine& engine, int fd, uint64_t offset, uint64_t length, bool unlock) {
  if (unlock) {
    (void)try_lock(engine, fd, offset, length, true);
    return;
  }
  int last_error = 0;
  for (int attempt = 0; attempt < engine.lock_retries; ++attempt) {
    if (attempt > 0) wait_for_next_second(engine.files());
    if (try_lock(engine, fd, offset, length, false) == 0) return;
    last_error = errno;
  }
  if (is_lock_violation(last_error)) raise(kErrLockViolation);
  if (last_error == EBADF) raise(kErrLockHandle);
  raise(kErrLockFailed);
}

void lock_semaphore(Engine& engine, int fd, bool unlock) {
  lock_range(engine, fd, kSemaphoreOffset, 1, unlock);
}

int lock_probe(Engine& engine, int fd) {
  if (try_lock(engine, fd, kProbeOffset, 1, false) == 0) {
    (void)try_lock(engine, fd, kProbeOffset, 1, true);
    return 0;
  }
  return is_lock_violation(errno) ? 1 : -1;
}

bool record_is_locked(const DbfTable& t, uint32_t record) {
  if (t.lock_state == 1) return true;
  return record != 0 && std::find(t.locked.begin(), t.locked.end(), record) != t.locked.end();
}

int lock_record(DbfTable& t, uint32_t record) {
  if (!locks_apply(t)) return 1;
  if (record == 0) record = t.current;
  if (record_is_locked(t, record)) return 1;
  auto slot = std::find(t.locked.begin(), t.locked.end(), 0u);
  if (slot == t.locked.end()) {
    t.locked.resize(t.locked.size() + 4, 0);
    slot = std::find(t.locked.begin(), t.locked.end(), 0u);
  }
  ErrorFrame held_elsewhere(*t.engine, kErrLockViolation);
  lock_semaphore(*t.engine, t.fd, false);
  int caught = 0;
  try {
    caught = held_elsewhere.run(
        [&] { lock_range(*t.engine, t.fd, record_offset(t, record), t.record_length, false); });
  } catch (...) {
    lock_semaphore(*t.engine, t.fd, true);
    throw;
  }
  if (caught != 0) {  // another program holds the record
    lock_semaphore(*t.engine, t.fd, true);
    return 0;
  }
  *slot = record;
  t.lock_state = 2;
  lock_semaphore(*t.engine, t.fd, true);
  return 1;
}

void unlock_record(DbfTable& t, uint32_t record) {
  if (!locks_apply(t)) return;
  if (record == 0) record = t.current;
  auto slot = std::find(t.locked.begin(), t.locked.end(), record);
  if (slot == t.locked.end()) return;
  // A change to the record reaches the file while the record is still locked.
  if (t.record_file != nullptr) cache_flush(t.record_file, 0, false);
  lock_range(*t.engine, t.fd, record_offset(t, record), t.record_length, true);
  *slot = 0;
  if (std::all_of(t.locked.begin(), t.locked.end(), [](uint32_t r) { return r == 0; })) {
    t.lock_state = 0;
  }
}

void release_all_locks(DbfTable& t) {
  if (t.fd >= 0) {
    for (uint32_t& r : t.locked) {
      if (r != 0) lock_range(*t.engine, t.fd, record_offset(t, r), t.record_length, true);
      r = 0;
    }
    if (t.lock_state == 1) lock_semaphore(*t.engine, t.fd, true);
  }
  t.locked.clear();
  t.lock_state = 0;
}

}  // namespace kly::engine
