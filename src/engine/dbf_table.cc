// Opening, positioning, reading, changing, appending, committing and closing tables. Data read
// from the file is checked before it is used: the version byte, a header length that holds the
// descriptors and their terminator, and a record length that holds every field.
#include "engine/dbf_table.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "engine/dbf_records.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/error_codes.h"
#include "engine/file_io.h"
#include "engine/locks.h"
#include "engine/memory.h"
#include "engine/table_format.h"

namespace kly::engine {

namespace {

// Changed records a table opened by one program keeps in memory (its record cache keeps one
// unchanged record, the one used last, so every other read goes to the file as with a single
// page). Appended records then go to the file 64 at a time, one write call instead of one per
// record: bench_index's inserts made a third of their system calls writing single records.
constexpr uint16_t kRecordCachePages = 64;

// Reads and checks the header into the handle's header image.
void read_header(DbfTable& t) {
  // A table has at least one descriptor, so a file shorter than 64 bytes is cut short.
  uint8_t prefix[2 * kHeaderPrefix];
  read_exact_at(t.engine->files(), t.fd, 0, prefix, sizeof prefix);
  if ((prefix[0] & 7) != 3) raise(kErrNotTable, t.path);
  uint16_t header_length = get_le16(prefix + kOffHeaderLength);
  uint16_t record_length = get_le16(prefix + kOffRecordLength);
  if (header_length < kHeaderPrefix + 1 || record_length < 1) raise(kErrBadHeader, t.path);
  int field_count = header_length / kDescriptorSize - 1;
  size_t end = kHeaderPrefix + static_cast<size_t>(field_count) * kDescriptorSize;
  if (end >= header_length) raise(kErrNoTerminator, t.path);
  t.header = std::unique_ptr<uint8_t[], EngineBlockFree>(
      static_cast<uint8_t*>(mem_alloc(*t.engine, header_length, kTagTable)),
      EngineBlockFree{t.engine});
  t.header_length = header_length;
  read_exact_at(t.engine->files(), t.fd, 0, t.header.get(), header_length);
  unsigned offset = 0;
  for (int i = 0; i < field_count; ++i) {
    uint8_t* d = t.header.get() + kHeaderPrefix + i * kDescriptorSize;
    put_le16(d + kOffFieldOffset, static_cast<uint16_t>(offset));
    offset += d[kOffFieldWidth];
  }
  if (t.header[end] != kHeaderEnd) raise(kErrNoTerminator, t.path);
  if (offset + 1 > record_length) raise(kErrBadHeader, t.path);
  t.field_count = static_cast<uint16_t>(field_count);
  t.record_count = get_le32(t.header.get() + kOffRecordCount);
  t.record_length = record_length;
}

// Writes the header image back with today's date; in the shared modes under the header lock,
// taking over a larger record count that another program wrote meanwhile.
void write_header(DbfTable& t) {
  today(t.engine->files(), t.header.get() + 1);
  bool lock = t.shared() && t.lock_state != 1;
  if (lock) {
    lock_semaphore(*t.engine, t.fd, false);
    try {
      lock_range(*t.engine, t.fd, 0, t.header_length, false);
    } catch (...) {
      lock_semaphore(*t.engine, t.fd, true);
      throw;
    }
    lock_semaphore(*t.engine, t.fd, true);
  }
  try {
    if (t.shared()) {
      uint8_t prefix[8];
      read_exact_at(t.engine->files(), t.fd, 0, prefix, sizeof prefix);
      uint32_t on_file = get_le32(prefix + kOffRecordCount);
      if (on_file > t.record_count) t.record_count = on_file;
    }
    put_le32(t.header.get() + kOffRecordCount, t.record_count);
    write_exact_at(t.engine->files(), t.fd, 0, t.header.get(), t.header_length);
    if (t.journal != nullptr) t.journal->note(0, t.header.get(), t.header_length);
  } catch (...) {
    if (lock) lock_range(*t.engine, t.fd, 0, t.header_length, true);
    throw;
  }
  if (lock) lock_range(*t.engine, t.fd, 0, t.header_length, true);
}

// Puts every changed record of the cache that the disk holds durably into the table's journal
// at once (one entry, one sync), before the flush that follows writes them one run at a time.
void hold_changed_records(DbfTable& t) {
  if (t.journal != nullptr && !t.shared())
    t.journal->before_writing(cache_changed_pages(t.record_file));
}

// Writes the cached records and the header back. In single-user mode the records go first, so a
// program stopped between the two writes leaves whole records past the count (taken in again at
// the next open) rather than a count that promises records the file does not hold. In the shared
// modes the header goes first: another program notices a new record by the file growing, and
// then finds the record count already written.
void write_records_and_header(DbfTable& t) {
  if (!t.shared()) {
    hold_changed_records(t);
    cache_flush(t.record_file, 0, false);
  }
  if (t.table_changed) {
    write_header(t);
    t.table_changed = false;
  }
  if (t.shared()) cache_flush(t.record_file, 0, false);
}

void memo_open(DbfTable& t) {
  std::string path = memo_path(t.open_name);
  t.memo_fd = engine_open(t.engine->files(), path);
  if (t.memo_fd < 0) raise_errno(full_path(path).c_str());
  t.memo_file = cache_attach(t.engine->shared_cache(), t.memo_pages);
  // In the shared modes another program may change any block (block 0 counts the blocks in use),
  // so a memo block is read again at every use however long the shared cache keeps it.
  if (t.shared()) cache_set_masks(t.memo_file, 1, 1);
}

void memo_close(DbfTable& t) {
  PageFile* f = t.memo_file;
  t.memo_file = nullptr;
  try {
    cache_detach(f);  // the writer still needs the descriptor
  } catch (...) {
    engine_close(t.engine->files(), t.memo_fd);
    t.memo_fd = -1;
    throw;
  }
  if (t.memo_fd >= 0) engine_close(t.engine->files(), t.memo_fd);
  t.memo_fd = -1;
}

// In the shared modes an append holds the semaphore byte (unless the table holds it already), so
// that two programs never add the same record; the lock state says so meanwhile. Released and
// restored when the append ends, also by an error.
class AppendHold {
 public:
  explicit AppendHold(DbfTable& t)
      : t_(t), hold_(t.shared() && t.lock_state != 1), saved_state_(t.lock_state) {
    if (!hold_) return;
    lock_semaphore(*t_.engine, t_.fd, false);
    t_.lock_state = 1;
  }
  ~AppendHold() {
    if (!hold_) return;
    lock_semaphore(*t_.engine, t_.fd, true);  // a release never raises
    t_.lock_state = saved_state_;
  }
  AppendHold(const AppendHold&) = delete;
  AppendHold& operator=(const AppendHold&) = delete;

 private:
  DbfTable& t_;
  const bool hold_;
  const uint16_t saved_state_;
};

// Writes back everything and closes the table, its indexes and memo file. Everything is released
// even when writing back fails; the first failure is raised at the end.
void close_table(DbfTable& table) {
  DbfTable* t = &table;
  uint16_t first = 0;
  std::string message;
  auto step = [&](auto&& work) {
    ErrorFrame frame(*t->engine);
    if (frame.run(work) != 0 && first == 0) {
      first = frame.code() == 0 ? 1 : frame.code();
      message = frame.message() != nullptr ? frame.message() : "";
    }
  };
  step([&] {
    if (t->table_changed && t->header != nullptr) {
      dbf_update_indexes(*t);
      write_records_and_header(*t);
    }
  });
  for (int slot = 0; slot < kIndexSlots; ++slot) {
    if (t->index_slots[slot] != nullptr && t->index_hooks != nullptr) {
      step([&] { t->index_hooks->close_slot(*t, slot); });
    }
    step([&] { t->index_slots[slot].close(); });  // a slot the hook left (none does)
  }
  if (t->record_cache != nullptr) {
    step([&] { cache_destroy(t->record_cache.release()); });
    t->record_file = nullptr;
  }
  if (t->header != nullptr) {
    step([&] {
      if (t->table_changed) write_header(*t);
    });
    step([&] { release_all_locks(*t); });
    mem_free(*t->engine, t->header.release());
  }
  if (t->memo_fd >= 0 || t->memo_file != nullptr) step([&] { memo_close(*t); });
  // The journal goes only when everything before it succeeded: otherwise it is kept for the
  // replay at the next open.
  if (t->journal != nullptr && first == 0 && t->fd >= 0) step([&] { t->journal->close(); });
  t->journal.reset();
  if (t->fd >= 0) engine_close(t->engine->files(), t->fd);
  t->fd = -1;
  if (first != 0) raise(first, message.empty() ? nullptr : message.c_str());
}

}  // namespace

void EngineBlockFree::operator()(uint8_t* block) const noexcept {
  try {
    mem_free(*engine, block);
  } catch (...) {
    // Only a block that is not live raises, and a table's header always is.
  }
}

uint16_t MemoPages::read_page(uint8_t* buffer, uint32_t block) {
  const DbfTable& t = t_;
  std::memset(buffer, ' ', kMemoBlockSize);
  uint64_t size = file_size(t.engine->files(), t.memo_fd);
  uint64_t offset = static_cast<uint64_t>(block) * kMemoBlockSize;
  if (offset < size) {
    size_t have = static_cast<size_t>(std::min<uint64_t>(kMemoBlockSize, size - offset));
    read_exact_at(t.engine->files(), t.memo_fd, offset, buffer, have);
  }
  return 1;
}

void MemoPages::write_page(const uint8_t* buffer, uint32_t block) {
  const DbfTable& t = t_;
  write_exact_at(t.engine->files(), t.memo_fd, static_cast<uint64_t>(block) * kMemoBlockSize,
                 buffer, kMemoBlockSize);
}

Table::Table(std::unique_ptr<DbfTable> t) : t_(std::move(t)) {}

Table::~Table() {
  if (t_ == nullptr) return;
  try {
    close_table(*t_);
  } catch (...) {
    // A handle that goes away unasked has nobody to tell; dbf_close reports.
  }
}

Table::Table(Table&& other) noexcept = default;

Table& Table::operator=(Table&& other) noexcept {
  if (this != &other) {
    Table gone(std::move(*this));
    t_ = std::move(other.t_);
  }
  return *this;
}

void Table::close() {
  if (t_ == nullptr) return;
  std::unique_ptr<DbfTable> t = std::move(t_);
  close_table(*t);
}

const uint8_t* dbt_read_block(DbfTable& t, uint32_t block) {
  if (t.memo_file == nullptr) raise(kErrNoMemo, t.path);
  return cache_read_page(t.memo_file, block);
}

void dbf_set_open_mode(Engine& engine, int mode) {
  if (mode < 1 || mode > 4) raise(kErrOpenMode);
  engine.open_mode = mode;
}
int dbf_default_open_mode(const Engine& engine) {
  return engine.open_mode;
}

void dbf_refresh_count(DbfTable& t) {
  if (!t.shared()) return;
  uint64_t size = file_size(t.engine->files(), t.fd);
  if (size == t.file_size) return;
  uint64_t before = t.file_size;
  t.file_size = size;
  if (before == 0) return;
  uint8_t prefix[16];
  read_exact_at(t.engine->files(), t.fd, 0, prefix, sizeof prefix);
  t.record_count = get_le32(prefix + kOffRecordCount);
  put_le32(t.header.get() + kOffRecordCount, t.record_count);
}

Table dbf_open(Engine& engine, const char* path, int32_t page_size_hint) {
  Table handle(std::make_unique<DbfTable>());
  DbfTable* t = handle.get();
  t->engine = &engine;
  t->open_name = path;
  std::snprintf(t->path, sizeof t->path, "%s", path);
  t->open_mode = static_cast<uint16_t>(engine.open_mode);
  ErrorFrame frame(engine);
  int code = frame.run([&] {
    t->fd = engine_open(engine.files(), path);
    if (t->fd < 0) raise_errno(path);
    if (t->shared() && lock_probe(engine, t->fd) < 0) {
      t->open_mode = kSingleUser;  // the file system takes no locks
    }
    t->file_size = file_size(engine.files(), t->fd);
    std::string absolute = full_path(std::string(path));
    std::snprintf(t->path, sizeof t->path, "%s", absolute.c_str());
    read_header(*t);
    uint32_t page_size = t->record_length;
    if (page_size_hint > 0 && static_cast<uint32_t>(page_size_hint) > page_size &&
        page_size_hint <= 0xFFFF) {
      page_size = static_cast<uint32_t>(page_size_hint);
    }
    // One record in the shared modes, where another program may change any record; else the
    // changed records too, reaching the file in runs (kRecordCachePages).
    t->record_cache.reset(cache_create(engine, static_cast<uint16_t>(page_size), 0,
                                       t->shared() ? 0 : kRecordCachePages));
    if (!t->shared()) cache_keep_one_clean_page(t->record_cache.get());
    t->record_file = cache_attach(t->record_cache.get(), t->record_pages);
    if (page_size == t->record_length) cache_write_runs(t->record_file);
    if (t->shared()) cache_set_masks(t->record_file, 1, 1);
    dbf_goto(*t, 1, 0);
    if ((t->header[0] & 0x80) != 0) memo_open(*t);
  });
  if (code != 0) {
    std::string message = frame.message() != nullptr ? frame.message() : "";
    handle.close();
    raise(frame.code(), message.empty() ? nullptr : message.c_str());
  }
  return handle;
}

void dbf_close(Table& t) { t.close(); }

void dbf_use_journal(DbfTable& t) {
  if (t.shared() || t.memo_fd >= 0 || t.journal != nullptr) return;
  if (!t.engine->files().durable_sync()) return;
  t.journal = std::make_unique<TableJournal>(t);
}

uint32_t dbf_goto(DbfTable& t, int32_t n, int origin) {
  if (t.shared()) dbf_refresh_count(t);
  int64_t target;
  switch (origin) {
    case 0: target = n; break;
    case 1:
      if (n == 0) return t.current;
      target = static_cast<int64_t>(t.current) + n;
      break;
    case 2: target = static_cast<int64_t>(t.record_count) + n; break;
    default: raise(kErrBadOrigin);
  }
  dbf_update_indexes(t);
  t.index_position = false;
  if (target <= 0) {
    if (t.status == kBeforeStart) raise(kErrBeforeStart);
    t.current = 1;
    t.status = kBeforeStart;
  } else if (target <= static_cast<int64_t>(t.record_count)) {
    t.current = static_cast<uint32_t>(target);
    t.status = kOnRecord;
  } else {
    if (t.status == kPastEnd && target != 1) raise(kErrShortRead);
    t.current = t.record_count + 1;
    t.status = kPastEnd;
  }
  return t.current;
}

int dbf_status(const DbfTable& t) { return t.status; }
uint32_t dbf_record_count(const DbfTable& t) { return t.record_count; }
uint16_t dbf_record_length(const DbfTable& t) { return t.record_length; }
uint16_t dbf_field_count(const DbfTable& t) { return t.field_count; }

const uint8_t* dbf_read_record(DbfTable& t) {
  if (t.open_mode == kSharedAutoLock && lock_record(t, 0) == 0) raise(kErrLockViolation, t.path);
  return cache_read_page(t.record_file, t.current) + 1;
}

uint8_t* dbf_write_record(DbfTable& t) {
  if (t.status == kPastEnd) raise(kErrShortRead);
  if (t.open_mode == kSharedAutoLock && lock_record(t, 0) == 0) raise(kErrLockViolation, t.path);
  if (t.shared() && !record_is_locked(t, t.current)) raise(kErrNotLocked, t.path);
  if (!t.record_changed) {
    if (t.index_hooks != nullptr && t.index_hooks->keep_old_keys != nullptr) {
      t.index_hooks->keep_old_keys(t);
    }
    t.record_changed = true;
  }
  t.table_changed = true;
  return cache_write_page(t.record_file, t.current) + 1;
}

bool dbf_deleted(DbfTable& t) {
  const uint8_t* flag = dbf_read_record(t) - 1;  // read as any record is: locked in mode 4
  return flag[0] == '*';
}

void dbf_set_deleted(DbfTable& t, bool deleted) {
  uint8_t* data = dbf_write_record(t);
  data[-1] = deleted ? '*' : ' ';
}

uint32_t dbf_append(DbfTable& t) {
  dbf_update_indexes(t);
  t.index_position = false;
  {
    AppendHold hold(t);
    if (t.shared()) {
      uint8_t prefix[8];
      read_exact_at(t.engine->files(), t.fd, 0, prefix, sizeof prefix);
      t.record_count = get_le32(prefix + kOffRecordCount);
      t.file_size = file_size(t.engine->files(), t.fd);
    }
    if (t.record_count == UINT32_MAX) raise(kErrBadHeader, t.path);
    cache_write_page(t.record_file, t.record_count + 1);
    t.record_count += 1;
    put_le32(t.header.get() + kOffRecordCount, t.record_count);
    t.current = t.record_count;
    t.status = kOnRecord;
    t.record_changed = true;
    t.table_changed = true;
    if (t.shared()) dbf_commit(t);
  }
  t.file_size += t.record_length;
  return t.record_count;
}

void dbf_write_records(DbfTable& t) {
  dbf_update_indexes(t);
  if (t.shared()) return;
  hold_changed_records(t);
  cache_flush(t.record_file, 0, false);
}

void dbf_commit(DbfTable& t) {
  dbf_update_indexes(t);
  write_records_and_header(t);
  if (t.index_hooks != nullptr && t.index_hooks->write_back != nullptr) t.index_hooks->write_back(t);
}

void dbf_update_indexes(DbfTable& t) {
  if (t.record_changed && t.index_hooks != nullptr && t.index_hooks->flush != nullptr) {
    t.index_hooks->flush(t);
  }
  t.record_changed = false;
  if (t.open_mode == kSharedAutoLock && t.lock_state == 2) {
    cache_flush(t.record_file, 0, false);
    for (uint32_t r : t.locked) {
      if (r != 0) unlock_record(t, r);
    }
  }
}

}  // namespace kly::engine
