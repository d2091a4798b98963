// The journal of a table one program holds alone: a file beside the table (NAME.DBF.journal) into
// which each commit writes the table's bytes changed since the commit before, as one checksummed
// entry, and then waits for that file alone. The table file is written at once, as always, but
// waited for only now and then: when the journal is full, for a commit too large to copy, at a
// full sync and at the close. A journal is made once, its blocks written and on the disk before
// its first entry, so a commit overwrites blocks the disk already holds, while a commit that
// waited for the table itself would also have to make the table's new size durable every time a
// row is added: the disk then does one small write instead of a write and a record of the size.
//
// After a stop (a kill, a power cut) the table may lack changes that only the journal holds;
// replay_journal, run before anything opens the table, writes every complete entry of the
// journal's present round back into the table, syncs it and removes the journal. Entries are
// numbered within a round; a round ends whenever the table file has been synced directly (the
// journal's header then names the next round, so older entries are never replayed again). A clean
// close removes the journal: a closed notebook is its four files, as before.
//
// A journal names its table, so that it is never replayed into another: the table file's device,
// number and making time, the journal's own, and a fingerprint of the table's watched bytes (its
// header, first record and last record) when the round began and after each commit.
//
// File layout: docs/formats.md, "The journal".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace kly::engine {

class Engine;
class FileSystem;
struct DbfTable;

// The journal file of a table: the table's name as found on disk + ".journal".
std::string journal_file(FileSystem& fs, const std::string& table);

// How the system names a file: its device, its number there and when it was made (0 where the
// system does not tell).
struct FileIdentity {
  uint64_t device = 0;
  uint64_t number = 0;
  int64_t born_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A range of the table file whose bytes a journal's round watches.
struct WatchedSpan {
  uint64_t offset;
  uint32_t length;
};

class TableJournal {
 public:
  // Syncs the table as it is now (the start of the first round).
  explicit TableJournal(DbfTable& table);
  TableJournal(const TableJournal&) = delete;
  TableJournal& operator=(const TableJournal&) = delete;
  ~TableJournal();  // closes the journal file if open; never removes it

  // Remembers count bytes written to the table file at offset (after the write succeeded).
  void note(uint64_t offset, const void* data, size_t count);
  // Asked before records (ascending numbers) are written to the table file: each one of the
  // count the round began with that no entry of the round holds yet (a record the disk holds
  // durably, about to be overwritten in place) goes into an entry of its own first, its bytes as
  // the table file holds them now (its last committed form), synced before the write. A write
  // that the power cuts short (part of a record old, part new) is then undone by the replay,
  // and the entry of the commit, once written, lays the new bytes over it; a record so held
  // needs no entry again until the round ends. Appended records need none: the count that
  // follows them is what commits them. Nothing for a table without a journal; raises errno when
  // the entry cannot be written in two tries (the record is then not written).
  void before_writing(const std::vector<uint32_t>& records);
  void before_writing(uint32_t first, uint32_t count);
  // Asked once a commit's records are written, before its header (of header_bytes) is: true when
  // the commit will wait for the table itself rather than for an entry (so the caller puts the
  // records on the disk before the header that counts them). Makes the journal file on the first
  // commit that needs it.
  bool waits_for_table(size_t header_bytes);
  // Makes everything written to the table so far durable: one entry and one sync of the
  // journal, or, for a commit too large to copy, a full journal or a journal that cannot be made
  // or written, a sync of the table file itself and a new round. Raises errno when that fails
  // too (what was not made durable is kept for the next commit).
  void commit();
  // The table file has just been synced directly: starts a new round.
  void synced();
  // The table has been written back and closed cleanly: syncs the table file and removes the
  // journal (and syncs its folder).
  void close();

 private:
  void make_file();
  void begin_round();  // reads what the round's header tells of the table (synced now)
  void header_now(uint8_t* out) const;
  void write_header();
  void end_journal();  // after a header that could not be written
  void sync_table_and_start_round();
  void write_entry(const uint8_t* ranges, size_t length, uint64_t fingerprint);
  std::vector<uint32_t> not_held(const std::vector<uint32_t>& records) const;
  void hold_before_writing(std::vector<uint32_t> records);

  DbfTable& t_;
  std::string path_;  // the journal's name, once made
  int fd_ = -1;       // the journal file, once made
  uint64_t round_ = 0;
  uint64_t entries_ = 0;          // entries written in this round
  uint64_t end_ = 0;              // where the next entry goes
  std::vector<uint8_t> pending_;  // ranges written since the last commit, in entry layout
  bool overflow_ = false;         // too much to copy since the last commit: sync the table itself
  bool header_stale_ = false;     // a new round whose header is not on the disk yet
  bool no_journal_ = false;       // none could be made: every commit syncs the table
  uint64_t durable_size_ = 0;     // the table file's size when it was last synced
  bool written_ = false;          // the table was written since the round began
  uint32_t round_count_ = 0;      // the whole records of the count when the round began
  uint16_t watched_header_ = 0;   // the header's length, 0 when the file did not hold it
  std::vector<WatchedSpan> spans_;
  std::vector<uint8_t> watched_;  // their bytes as the commits so far leave them
  std::vector<uint8_t> durable_watched_;  // as the entries written so far leave them
  std::unordered_set<uint32_t> held_;  // records of the round's count an entry holds whole
  uint64_t round_fingerprint_ = 0;
  FileIdentity table_identity_;    // the table file's and the journal's, once made
  FileIdentity journal_identity_;
};

// Replays the journal a stopped program left beside table, if there is one: every complete entry
// of its round goes back into the table, the table is synced and the journal removed. Returns one
// line for the user when that changed the table, else "" (no journal, or, after a kill, a table
// that held every change already). A journal that does not fit the table (smaller than when the
// round began, or of other header or record lengths: the table was replaced since) is kept as
// NAME.journal.bad, and said so; one whose header is incomplete (it was being made or begun
// again, every change it held already in the table) is removed; the journal of a table another
// program has open now (it holds a lock on its journal) is left alone. A copy of a notebook's
// folder carries its journals along. Raises errno with a file's name on failure.
std::string replay_journal(Engine& engine, const std::string& table);

}  // namespace kly::engine
