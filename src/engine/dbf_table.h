// dBASE III table files: the table handle that stands for an open table, and the record-level
// operations (create, open, position by record number, read, change, append, write the header
// back, close). Records pass through the table's record cache, which keeps the record used last
// and, for a table one program holds, up to 64 changed records (in the shared modes one record in
// all); a changed record reaches the file when the cache needs its place (adjacent changed records
// go along in one write), the table is committed, or it is closed. Every operation raises an
// engine error on failure and returns normally only on success.
//
// A handle's life (Table):
//
//   empty --dbf_open--> open --dbf_close, close()--> empty (a failure raised)
//                        |  \--destructor, move-assigned over--> gone (a failure swallowed)
//                        \--moved from--> empty; the new handle holds the same open table
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dbf_records.h"
#include "engine/ndx_tree.h"
#include "engine/page_cache.h"
#include "engine/table_journal.h"

namespace kly::engine {

class Engine;
struct DbfTable;

inline constexpr int kIndexSlots = 10;
inline constexpr int kMaxPathChars = 128;  // path buffers, terminating zero included

// Position status.
enum DbfStatus : uint8_t { kOnRecord = 1, kPastEnd = 2, kBeforeStart = 3 };

// Open modes.
enum DbfOpenMode : uint16_t { kSingleUser = 1, kShared = 2, kSharedAutoLock = 4 };

// What the table layer asks of the index layer. ndx_open installs its hooks in the handle; a table
// without indexes has none, and each call below is then skipped.
struct IndexHooks {
  // Brings every open index up to date for a changed current record (dbf_flush).
  void (*flush)(DbfTable& t);
  // Keeps the present key of the current record in every open index before its first change.
  void (*keep_old_keys)(DbfTable& t);
  // Writes back every open index's changed pages and header (commit).
  void (*write_back)(DbfTable& t);
  // Closes the index in one slot and empties the slot.
  void (*close_slot)(DbfTable& t, int slot);
  // Key length of the index in a slot (where scrambled records begin to be scrambled).
  uint16_t (*key_length)(const DbfTable& t, int slot);
};

// The blocks of a table's memo file as the shared cache reads and writes them; blocks past the
// end of the file read as blanks.
class MemoPages final : public PageSource {
 public:
  explicit MemoPages(DbfTable& table) : t_(table) {}
  uint16_t read_page(uint8_t* buffer, uint32_t block) override;
  void write_page(const uint8_t* buffer, uint32_t block) override;

 private:
  DbfTable& t_;
};

// Releases a block of the engine that allocated it (mem_free).
struct EngineBlockFree {
  Engine* engine = nullptr;
  void operator()(uint8_t* block) const noexcept;
};

// The open table, owned by its Table handle; it stays where it was made (its caches reach it).
struct DbfTable {
  DbfTable() = default;
  DbfTable(const DbfTable&) = delete;
  DbfTable& operator=(const DbfTable&) = delete;

  Engine* engine = nullptr;  // the engine it was opened through
  int fd = -1;
  std::string open_name;            // the name as given: the memo file is opened by it
  char path[kMaxPathChars] = {};    // absolute, lower case: for messages only
  bool table_changed = false;       // header is rewritten at commit and close
  bool found = false;               // result of the last seek
  bool index_position = false;      // controlling index path belongs to the current record
  bool record_changed = false;      // current record changed, index entries not yet updated
  OwnedPageCache record_cache;     // one record a page
  RecordPages record_pages{*this};
  PageFile* record_file = nullptr;
  uint16_t field_count = 0;
  uint32_t record_count = 0;
  uint16_t record_length = 0;
  uint16_t header_length = 0;
  // Header image (an engine block); descriptor bytes 12-13 hold field offsets.
  std::unique_ptr<uint8_t[], EngineBlockFree> header;
  int16_t controlling_slot = 1;
  Index index_slots[kIndexSlots];   // empty handles where no index is open
  const IndexHooks* index_hooks = nullptr;
  int memo_fd = -1;                 // memo file (.DBT), when the table has memo fields
  // The commit journal of a table one program holds alone, once dbf_use_journal gave it one:
  // every write to the table file is noted there, and a commit waits for the journal instead.
  std::unique_ptr<TableJournal> journal;
  MemoPages memo_pages{*this};
  PageFile* memo_file = nullptr;
  uint8_t status = kPastEnd;
  uint32_t current = 0;             // current record number
  uint64_t file_size = 0;           // last known file size
  uint16_t open_mode = kSingleUser;
  uint16_t lock_state = 0;          // 0 none, 1 semaphore byte held, 2 records locked
  std::vector<uint32_t> locked;     // locked record numbers; 0 is a free entry

  bool shared() const { return open_mode != kSingleUser; }  // one of the shared open modes
};

// The handle of an open table: owns it (files, caches, index slots) from dbf_open to its close.
// Move-only; a moved-from or closed handle is empty and does nothing. The destructor writes back
// and closes what it holds, swallowing a failure; dbf_close (or close()) reports it.
class Table {
 public:
  Table() = default;
  explicit Table(std::unique_ptr<DbfTable> t);
  ~Table();
  Table(Table&& other) noexcept;
  // Closes what this handle held (a failure swallowed) and takes over the other's table.
  Table& operator=(Table&& other) noexcept;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Writes back everything and closes the table, its indexes and memo file. The handle is empty
  // afterwards even when that fails, and the first failure is then raised. Empty: nothing.
  void close();

  explicit operator bool() const { return t_ != nullptr; }
  friend bool operator==(const Table& h, std::nullptr_t) { return h.t_ == nullptr; }
  DbfTable* get() const { return t_.get(); }
  DbfTable& operator*() const { return *t_; }
  DbfTable* operator->() const { return t_.get(); }

 private:
  std::unique_ptr<DbfTable> t_;
};

// The slots' index objects in slot order, null for an empty slot:
//   for (NdxIndex* ix : slot_indexes(t)) if (ix != nullptr) ...
class SlotIndexes {
 public:
  class iterator {
   public:
    explicit iterator(const Index* at) : at_(at) {}
    NdxIndex* operator*() const { return at_->get(); }
    iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator!=(const iterator& other) const { return at_ != other.at_; }

   private:
    const Index* at_;
  };
  explicit SlotIndexes(const DbfTable& t) : t_(t) {}
  iterator begin() const { return iterator(t_.index_slots); }
  iterator end() const { return iterator(t_.index_slots + kIndexSlots); }

 private:
  const DbfTable& t_;
};
inline SlotIndexes slot_indexes(const DbfTable& t) { return SlotIndexes(t); }

// A field as given to dbf_create and as kept in the header (32 bytes on disk).
struct FieldDescriptor {
  char name[11];         // upper case, zero-padded
  char type;             // C D L N M
  uint8_t reserved1[4];  // bytes 12-13: offset within the record after the deletion flag
  uint8_t width;
  uint8_t decimals;
  uint8_t reserved2[14];
};
static_assert(sizeof(FieldDescriptor) == 32);

inline constexpr int kDescriptorSize = 32;
inline constexpr int kHeaderPrefix = 32;

// Where record n (1 and up) begins in the table file: its deletion flag.
inline uint64_t record_offset(const DbfTable& t, uint32_t n) {
  return t.header_length + static_cast<uint64_t>(n - 1) * t.record_length;
}

// Settings of an engine: the open mode its tables get (1 to 4, else 12310) and the scramble switch.
void dbf_set_open_mode(Engine& engine, int mode);
int dbf_default_open_mode(const Engine& engine);
void dbf_set_scramble(Engine& engine, bool on);

// Creates or replaces a table with no records. The caller's descriptors are not changed.
void dbf_create(Engine& engine, const char* path, int field_count, const FieldDescriptor* fields);
// Creates an empty memo file for the table path (its extension replaced by .DBT).
void dbt_create(Engine& engine, const char* table_path);
// A 512-byte block of the table's memo file through the shared cache; blocks past the end of the
// file read as blanks. A table without a memo file raises 12291.
const uint8_t* dbt_read_block(DbfTable& t, uint32_t block);
// Opens an existing table, positioned on record 1 (past the end when empty).
Table dbf_open(Engine& engine, const char* path, int32_t page_size_hint);
// Gives a table one program holds alone, without a memo file, a commit journal (table_journal.h)
// from now on; other tables, and every table opened through a file system whose syncs are not
// durable (the browser's), are left as they are. The caller replays a journal left by a stopped
// program before it opens the table (replay_journal).
void dbf_use_journal(DbfTable& t);
// Writes back everything and closes the table, its indexes and memo file, and empties the handle
// (also when that fails; the first failure is then raised). An empty handle is ignored.
void dbf_close(Table& t);

// Origin 0: record n; 1: n from the current record; 2: n after the last. Returns the record number.
uint32_t dbf_goto(DbfTable& t, int32_t n, int origin);
int dbf_status(const DbfTable& t);
uint32_t dbf_record_count(const DbfTable& t);
uint16_t dbf_record_length(const DbfTable& t);
uint16_t dbf_field_count(const DbfTable& t);

// The current record's bytes after its deletion flag (record_length - 1 bytes).
const uint8_t* dbf_read_record(DbfTable& t);
// The same for changing; marks the record changed (indexes keep their old keys first).
uint8_t* dbf_write_record(DbfTable& t);
// Adds a blank record at the end and makes it current. Returns the new record count.
uint32_t dbf_append(DbfTable& t);
// Writes the current record, the header and the indexes back to the files. A table with a journal
// first puts the changed records that its file holds durably (inside the count its journal's
// round began with) into the journal, one synced entry, so that none is overwritten in place
// before it can be restored (TableJournal::before_writing); appended records go at once.
void dbf_commit(DbfTable& t);
// The first half of dbf_commit in single-user mode: the indexes brought up to date and the
// changed records written back, not the header that counts them (dbf_sync.h puts the records on
// the disk between the two when a commit waits for the table itself).
void dbf_write_records(DbfTable& t);
// True when the current record is marked deleted ("*").
bool dbf_deleted(DbfTable& t);
// Marks or clears the deletion flag of the current record.
void dbf_set_deleted(DbfTable& t, bool deleted);

// Brings the indexes up to date for a changed current record (through the index hooks) and, in
// the automatic-lock mode, releases the record locks. Called before positioning, append, commit
// and close.
void dbf_update_indexes(DbfTable& t);

// Refreshes the record count from the file when its size changed (shared modes).
void dbf_refresh_count(DbfTable& t);

}  // namespace kly::engine
