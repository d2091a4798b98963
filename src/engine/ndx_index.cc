// Index files on a table; see ndx_index.h. The shared open modes add the protocol of ndx_shared.h
// around each update: every index file's semaphore byte is held while the indexes change, a header
// whose write counter moved is reloaded with the cached pages dropped, and each changed index is
// written at once with its counter advanced.
#include "engine/ndx_index.h"

#include <cstring>
#include <memory>
#include <utility>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/error_codes.h"
#include "engine/file_io.h"
#include "engine/locks.h"
#include "engine/ndx_build.h"
#include "engine/ndx_shared.h"

namespace kly::engine {

uint16_t NdxIndex::read_page(uint8_t* buffer, uint32_t page) {
  NdxIndex& ix = *this;
  uint16_t state = ix.open_mode == kSingleUser ? 0 : (ix.locked ? 2 : 1);
  // Pages at or past the next free page are about to be written: nothing to read.
  if (page >= ix.header.next_free) return state;
  const uint64_t offset = static_cast<uint64_t>(page) * kNdxPageSize;
  if (ix.open_mode == kSingleUser) {
    read_exact_at(ix.engine->files(), ix.fd, offset, buffer, kNdxPageSize);
    return state;
  }
  // Another program may hold a byte range of the file for a moment: try again before giving up.
  for (int attempt = 1;; ++attempt) {
    ErrorFrame frame(*ix.engine, kErrLockViolation);
    if (frame.run(
            [&] { read_exact_at(ix.engine->files(), ix.fd, offset, buffer, kNdxPageSize); }) == 0)
      return state;
    if (attempt >= ix.engine->lock_retries) {
      std::string message = frame.message() ? frame.message() : "";
      raise(kErrLockViolation, message.empty() ? nullptr : message.c_str());
    }
  }
}

void NdxIndex::write_run(const uint8_t* buffer, uint32_t first, uint32_t count) {
  write_exact_at(engine->files(), fd, static_cast<uint64_t>(first) * kNdxPageSize, buffer,
                 static_cast<size_t>(count) * kNdxPageSize);
}

void NdxIndex::write_page(const uint8_t* buffer, uint32_t page) { write_run(buffer, page, 1); }

namespace {

// Runs fn; when an error passes, runs cleanup and raises the error again.
template <class Fn, class Cleanup>
void guarded(Engine& engine, Fn&& fn, Cleanup&& cleanup) {
  uint16_t code = 0;
  std::string message;
  bool has_message = false;
  {
    ErrorFrame frame(engine);
    if (frame.run(fn) != 0) {
      code = frame.code();
      has_message = frame.message() != nullptr;
      if (has_message) message = frame.message();
    }
  }
  if (code != 0) {
    cleanup();
    raise(code, has_message ? message.c_str() : nullptr);
  }
}

void release_old_keys(DbfTable& t) {
  for (NdxIndex* ix : slot_indexes(t)) {
    if (ix == nullptr) continue;
    ix->has_old_key = false;
    ix->old_key.clear();
  }
}

void keep_old_keys(DbfTable& t) {
  for (NdxIndex* ix : slot_indexes(t)) {
    if (ix != nullptr && ix->has_old_key) raise_at(kErrOldKeys, "dbmodr", 112);
  }
  // A key that cannot be computed refuses the change: the keys kept so far go with it.
  guarded(
      *t.engine,
      [&] {
        for (NdxIndex* ix : slot_indexes(t)) {
          if (ix == nullptr) continue;
          ix->old_key = ndx_record_key(*ix, t);
          ix->has_old_key = true;
        }
      },
      [&] { release_old_keys(t); });
}

// Moves the current record's entry in one index from its old key to its new key.
void update_index(NdxIndex& ix, DbfTable& t) {
  std::string key = ndx_record_key(ix, t);
  const uint8_t* new_key = reinterpret_cast<const uint8_t*>(key.data());
  bool changed = !(ix.has_old_key && ix.old_key == key);
  if (changed) {
    // An entry already present under the new key is kept as it is: one entry per record.
    if (!ndx_find_entry(ix, new_key, t.current)) ndx_insert(ix, new_key, t.current);
    if (ix.has_old_key &&
        ndx_find_entry(ix, reinterpret_cast<const uint8_t*>(ix.old_key.data()), t.current))
      ndx_delete(ix);
    ix.depth = -1;
  }
  ix.has_old_key = false;
  ix.old_key.clear();
  if (changed && t.open_mode != kSingleUser) ndx_write_shared(ix);
}

void write_header_copy(NdxIndex& ix) {
  uint8_t* page0 = cache_write_page(ix.file, 0);
  ndx_encode_header(ix.header, page0);
  ix.header_changed = false;
}

void write_back(DbfTable& t) {
  for (NdxIndex* ix : slot_indexes(t)) {
    if (ix == nullptr) continue;
    if (ix->header_changed) write_header_copy(*ix);
    cache_flush(ix->file, 0, false);
  }
}

void close_slot(DbfTable& t, int slot) {
  if (slot < 0 || slot >= kIndexSlots || t.index_slots[slot] == nullptr) return;
  // The index is closed even when bringing it up to date fails; the error then goes on.
  guarded(*t.engine, [&] { dbf_flush(t); },
          [&] {
            Index ix = std::move(t.index_slots[slot]);
            ErrorFrame frame(*t.engine);
            frame.run([&] { ix.close(); });
          });
  Index ix = std::move(t.index_slots[slot]);
  if (slot == t.controlling_slot) t.index_position = false;
  ix.close();
}

uint16_t key_length(const DbfTable& t, int slot) {
  return t.index_slots[slot]->header.key_length;
}

// Moves the current record's entries in every open index (the table's flush hook).
void flush_indexes(DbfTable& t) {
  if (!t.record_changed) return;
  t.record_changed = false;
  t.index_position = false;
  const bool shared = t.open_mode != kSingleUser;
  guarded(
      *t.engine,
      [&] {
        if (shared) ndx_lock_all(t);
        for (NdxIndex* ix : slot_indexes(t)) {
          if (ix == nullptr) continue;
          if (shared) ndx_reload_if_changed(*ix);
          update_index(*ix, t);
        }
        if (shared) ndx_unlock_all(t);
      },
      [&] {
        release_old_keys(t);
        if (shared) ndx_unlock_all(t);
      });
}

const IndexHooks kHooks = {flush_indexes, keep_old_keys, write_back, close_slot, key_length};

// Releases an index's file whatever fails on the way: a page that cannot be written back still
// leaves the descriptor closed (the failure then goes on). Its owner frees the object.
void release_partial(NdxIndex& ix) {
  struct CloseFd {
    NdxIndex& ix;
    ~CloseFd() {
      if (ix.fd >= 0) engine_close(ix.engine->files(), ix.fd);
      ix.fd = -1;
    }
  } close_fd{ix};
  PageFile* file = ix.file;
  ix.file = nullptr;
  if (file != nullptr) cache_detach(file);
}

}  // namespace

void ndx_create(Engine& engine, const char* path, const char* expression, int numeric,
                int key_length) {
  if (std::strlen(expression) > static_cast<size_t>(kNdxMaxExprLength)) raise(kErrKeyTooLong, path);
  if (key_length < 1 || key_length > kNdxMaxKeyLength) raise(kErrKeyLength, path);
  if (numeric != 0) key_length = 8;
  uint8_t pages[2 * kNdxPageSize] = {};
  ndx_encode_header(ndx_new_header(key_length, numeric != 0), pages);
  std::memcpy(pages + kNdxExprOffset, expression, std::strlen(expression));
  write_new_file(engine.files(), path, pages, sizeof pages);
}

Index ndx_open_file(Engine& engine, const char* path, uint16_t open_mode) {
  PageCache* cache = engine.shared_cache();
  auto owned = std::make_unique<NdxIndex>();
  NdxIndex* ix = owned.get();
  ix->engine = &engine;
  ix->open_mode = open_mode;
  ix->path = path;
  guarded(
      engine,
      [&] {
        ix->fd = engine_open(engine.files(), path);
        if (ix->fd < 0) raise_errno(path);
        ix->path = full_path(std::string(path));
        ix->file = cache_attach(cache, *ix);
        cache_write_runs(ix->file);
        if (open_mode != kSingleUser) cache_set_masks(ix->file, 0, 1);
        uint8_t page0[kNdxPageSize];
        read_exact_at(engine.files(), ix->fd, 0, page0, kNdxPageSize);
        ix->header = ndx_decode_header(page0);
        ix->expression = ndx_expression(page0);
        if (!ndx_header_problem(ix->header).empty()) ndx_damaged(*ix);
        if (open_mode != kSingleUser) ndx_note_file_state(*ix);
      },
      [&] { release_partial(*ix); });
  return Index(std::move(owned));
}

void ndx_close_file(Index& ix) { ix.close(); }

void Index::close() {
  if (ix_ == nullptr) return;
  const std::unique_ptr<NdxIndex> owned = std::move(ix_);
  NdxIndex& ix = *owned;
  guarded(
      *ix.engine,
      [&] {
        if (ix.header_changed) write_header_copy(ix);
        PageFile* file = ix.file;
        ix.file = nullptr;
        cache_detach(file);
        int fd = ix.fd;
        ix.fd = -1;
        close_file(ix.engine->files(), fd, ix.path.c_str());
      },
      [&] { release_partial(ix); });
}

Index::~Index() {
  if (ix_ == nullptr) return;
  try {
    close();
  } catch (...) {
    // A handle that goes away unasked has nobody to tell; ndx_close_file reports.
  }
}

Index& Index::operator=(Index&& other) noexcept {
  if (this != &other) {
    Index gone(std::move(*this));
    ix_ = std::move(other.ix_);
  }
  return *this;
}

int ndx_open(DbfTable& t, const char* path, int slot) {
  if (slot < 0) {
    for (int s = 1; s < kIndexSlots && slot < 0; ++s)
      if (t.index_slots[s] == nullptr) slot = s;
    if (slot < 0) raise(kErrNoFreeSlot, path);
  } else if (slot >= kIndexSlots || t.index_slots[slot] != nullptr) {
    raise(kErrSlotTaken, path);
  }
  t.index_slots[slot] = ndx_open_file(*t.engine, path, t.open_mode);
  t.index_hooks = &kHooks;
  if (slot == t.controlling_slot) t.index_position = false;
  return slot;
}

void ndx_add_all(DbfTable& t, int slot) {
  NdxIndex* ix = ndx_slot(t, slot);
  if (ix == nullptr) raise(kErrNoIndex, t.path);
  // An index without keys is built whole, its pages full; one that holds keys takes the missing
  // ones one at a time.
  if (t.open_mode == kSingleUser && ndx_is_empty(*ix)) {
    ndx_build(t, slot);
    return;
  }
  dbf_flush(t);
  for (uint32_t rec = 1; rec <= t.record_count; ++rec) {
    dbf_goto(t, static_cast<int32_t>(rec), 0);
    std::string key = ndx_record_key(*ix, t);
    auto bytes = reinterpret_cast<const uint8_t*>(key.data());
    if (!ndx_find_entry(*ix, bytes, rec)) ndx_insert(*ix, bytes, rec);
  }
  ix->depth = -1;
  t.index_position = false;
  dbf_goto(t, 1, 0);
}

NdxIndex* ndx_slot(DbfTable& t, int slot) {
  return slot >= 0 && slot < kIndexSlots ? t.index_slots[slot].get() : nullptr;
}


// The table's flush: the indexes through the hook above, then, in the automatic-lock mode, the
// record locks are released even when nothing changed.
void dbf_flush(DbfTable& t) { dbf_update_indexes(t); }

}  // namespace kly::engine
