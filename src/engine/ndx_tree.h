// The index object and its B-tree: searching for a key, stepping along the entries in key order,
// finding one (key, record) entry, inserting with page splits and deleting with the upkeep of the
// parent keys. Pages come from the shared page cache and are copied into working buffers, so no
// page pointer is held across another page access. Pages are never freed: the file only grows.
// Anything read from the file is checked on the way; a damaged tree raises 12297, never loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "engine/ndx_format.h"
#include "engine/page_cache.h"

namespace kly::engine {

class Engine;

// One level of the path from the root to the current entry.
struct NdxLevel {
  uint32_t page = 0;
  uint8_t pos = 0;    // the current entry in the page
  uint8_t count = 0;  // entries in the page: keys, plus 1 in a non-leaf page
};

// One open index, which its page cache reads and writes pages through. Owned by an Index handle
// (in a slot of a table, or, in tests and tools, by its opener); it stays where it was made.
struct NdxIndex final : PageSource {
  NdxIndex() = default;
  NdxIndex(const NdxIndex&) = delete;
  NdxIndex& operator=(const NdxIndex&) = delete;
  uint16_t read_page(uint8_t* buffer, uint32_t page) override;
  void write_page(const uint8_t* buffer, uint32_t page) override;
  void write_run(const uint8_t* buffer, uint32_t first, uint32_t count) override;

  Engine* engine = nullptr;  // the engine it was opened through
  int fd = -1;
  std::string path;         // absolute, lower case: for messages
  bool header_changed = false;
  uint16_t open_mode = 1;
  NdxHeader header;         // copy of page 0's first 24 bytes
  std::string expression;   // the key expression of page 0, read at open
  PageFile* file = nullptr; // this index in the shared page cache
  bool has_old_key = false;
  std::string old_key;      // key-length bytes: the current record's key before its change
  NdxLevel levels[kNdxMaxDepth];
  int depth = -1;           // deepest level in use; -1 when the path is not valid
  bool locked = false;      // this program holds the index file's semaphore byte
  // Shared modes: the file as this program last wrote or read it (size, change times), so that
  // another program's change is seen even when the one-byte write counter has come round.
  uint64_t seen_size = 0;
  int64_t seen_mtime_ns = 0, seen_ctime_ns = 0;
};

// The handle of an open index: owns its object (descriptor, page-cache attachment) from
// ndx_open_file or ndx_open to its close. Move-only; a moved-from or closed handle is empty and
// does nothing. The destructor writes back and closes what it holds, swallowing a failure;
// close() (ndx_close_file) reports it.
class Index {
 public:
  Index() = default;
  explicit Index(std::unique_ptr<NdxIndex> ix) : ix_(std::move(ix)) {}
  ~Index();
  Index(Index&& other) noexcept = default;
  // Closes what this handle held (a failure swallowed) and takes over the other's index.
  Index& operator=(Index&& other) noexcept;
  Index(const Index&) = delete;
  Index& operator=(const Index&) = delete;

  // Writes the header if it changed and every changed page, and closes the file; the handle is
  // empty afterwards even when that fails, and the first failure is then raised. Empty: nothing.
  void close();

  explicit operator bool() const { return ix_ != nullptr; }
  friend bool operator==(const Index& h, std::nullptr_t) { return h.ix_ == nullptr; }
  NdxIndex* get() const { return ix_.get(); }
  NdxIndex& operator*() const { return *ix_; }
  NdxIndex* operator->() const { return ix_.get(); }

 private:
  std::unique_ptr<NdxIndex> ix_;
};

// The search key for a seek text under the exact switch of the index's engine (numeric indexes: 8
// bytes).
NdxKey ndx_seek_key(const NdxIndex& ix, const uint8_t* bytes, size_t length);

// Walks from the root to the leaf where `key` belongs. Returns the record number of the entry at
// the path's leaf position when it compares equal, else 0 (the path then marks where the key would
// be inserted; its position may equal the leaf's key count).
uint32_t ndx_search(NdxIndex& ix, const NdxKey& key);

// Steps the path one entry (+1 forward, -1 back, 0 stay) at `level` (the leaf level when -1).
// Returns false, leaving the path as it was, when no entry lies that way.
// REQUIRES: a valid path (ix.depth >= 0).
bool ndx_step(NdxIndex& ix, int direction, int level = -1);

// The record number and key of the entry at the path's leaf position (requires a valid path on an
// existing entry).
uint32_t ndx_current_record(NdxIndex& ix);
std::string ndx_current_key(NdxIndex& ix);
// True when the path's leaf position is on an entry (not after the last key of its leaf).
bool ndx_on_entry(NdxIndex& ix);

// Finds the entry (key of key-length bytes, record). Found: true, the path on it. Not found:
// false, the path after the entries equal to key (at the insertion place of a new such entry).
bool ndx_find_entry(NdxIndex& ix, const uint8_t* key, uint32_t record);

// Inserts a leaf entry (record, key) at the path's leaf position, splitting full pages on the way
// up. The path is not valid afterwards.
// REQUIRES: the path comes from ndx_search or ndx_find_entry for this key (the insertion place).
void ndx_insert(NdxIndex& ix, const uint8_t* key, uint32_t record);

// Deletes the entry at the path's leaf position, unlinking pages that become empty and bringing
// parent keys up to date. The path is not valid afterwards.
// REQUIRES: the path is on an entry (ndx_on_entry).
void ndx_delete(NdxIndex& ix);

// Page access through the shared cache, checked against the pages in use (12297 otherwise).
// `buf` is kNdxPageBuffer bytes; the bytes past the page are zero after a load.
void ndx_load_page(NdxIndex& ix, uint32_t n, uint8_t* buf);
void ndx_store_page(NdxIndex& ix, uint32_t n, const uint8_t* buf);

// Raises 12297 with the index path as message.
[[noreturn]] void ndx_damaged(const NdxIndex& ix);

}  // namespace kly::engine
