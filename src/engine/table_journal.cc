#include "engine/table_journal.h"

#include <cerrno>
#include <cstring>

#include "engine/dbf_sync.h"
#include "engine/dbf_table.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/file_io.h"
#include "engine/file_system.h"

namespace kly::engine {

namespace {

constexpr char kTitle[16] = "KLY journal 1\n";
constexpr uint8_t kEntryTag[4] = {'K', 'L', 'Y', 'J'};
constexpr size_t kHeaderBytes = 512;
constexpr size_t kEntryHead = 24;  // tag, length, round, number
constexpr size_t kRangeHead = 12;  // offset, count
constexpr size_t kCheckBytes = 8;
// The journal's size, written whole when it is made: 256 KB hold about 500 stored moves of the
// move database (a record and the table header each), so a new round, which waits for the
// table itself, comes about once in 500 commits. Larger commits than a quarter of it (a batch
// of an import) wait for the table directly: copying them would double their writes for no
// gain, the table's new size being a small part of their cost.
constexpr size_t kJournalBytes = 256 * 1024;
constexpr size_t kLargestCopied = kJournalBytes / 4;

void put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t get64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
uint32_t get32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// A 64-bit FNV-1a check: a torn or stale entry fails it with a chance of 2^-64.
uint64_t check_of(const uint8_t* p, size_t n) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ULL;
  return h;
}

void sync_or_raise(FileSystem& fs, int fd, const char* name) {
  if (fs.sync(fd) != 0 && errno != EINVAL) raise_errno(name);
}

// What a journal's header holds: its round, and the table as the round found it (synced): the
// size it cannot have fallen below since, and its header and record lengths.
struct Header {
  uint64_t round = 0;
  uint64_t table_size = 0;
  uint16_t header_length = 0;
  uint16_t record_length = 0;
};

void header_bytes(uint8_t* out, const Header& h) {
  std::memset(out, 0, kHeaderBytes);
  std::memcpy(out, kTitle, sizeof kTitle);
  put64(out + 16, h.round);
  put64(out + 24, h.table_size);
  put32(out + 32, static_cast<uint32_t>(h.header_length) | static_cast<uint32_t>(h.record_length)
                                                               << 16);
  put64(out + 40, check_of(out, 40));
}

bool read_header(const std::vector<uint8_t>& bytes, Header& h) {
  if (bytes.size() < kHeaderBytes) return false;
  const uint8_t* p = bytes.data();
  if (std::memcmp(p, kTitle, sizeof kTitle) != 0 || get64(p + 40) != check_of(p, 40)) return false;
  h.round = get64(p + 16);
  h.table_size = get64(p + 24);
  h.header_length = static_cast<uint16_t>(get32(p + 32));
  h.record_length = static_cast<uint16_t>(get32(p + 32) >> 16);
  return true;
}

// True when the table file could be the one the journal was written for: at least the size it
// had when the round began, with the same header and record lengths. (A table replaced since by
// another, or by an older copy of itself, would be spoilt by the journal's bytes.) A question
// the file system cannot answer raises: it says nothing about the table.
bool journal_fits(FileSystem& fs, int fd, const Header& h) {
  const uint64_t size = file_size(fs, fd);
  if (size < h.table_size || size < 12) return false;
  uint8_t prefix[12];
  read_exact_at(fs, fd, 0, prefix, sizeof prefix);
  return (prefix[8] | prefix[9] << 8) == h.header_length &&
         (prefix[10] | prefix[11] << 8) == h.record_length;
}

// The bytes of an open journal (all of them: a journal is small).
std::vector<uint8_t> read_all(FileSystem& fs, int fd) {
  const uint64_t size = file_size(fs, fd);
  // A journal larger than any this program writes is not read whole; its header decides.
  std::vector<uint8_t> bytes(static_cast<size_t>(size > 4 * kJournalBytes ? kHeaderBytes : size));
  if (!bytes.empty()) read_exact_at(fs, fd, 0, bytes.data(), bytes.size());
  return bytes;
}

// A range of the table file an entry holds.
struct Range {
  uint64_t offset;
  const uint8_t* data;
  uint32_t count;
};

// The complete entries of the round from byte 512 on, in order, as lists of ranges.
std::vector<std::vector<Range>> entries_of(const std::vector<uint8_t>& bytes, uint64_t round) {
  std::vector<std::vector<Range>> entries;
  size_t at = kHeaderBytes;
  for (uint64_t number = 0;; ++number) {
    if (bytes.size() - at < kEntryHead + kCheckBytes) break;
    const uint8_t* e = bytes.data() + at;
    if (std::memcmp(e, kEntryTag, 4) != 0) break;
    const uint32_t length = get32(e + 4);
    if (length > bytes.size() - at - kEntryHead - kCheckBytes) break;
    if (get64(e + 8) != round || get64(e + 16) != number) break;
    if (get64(e + kEntryHead + length) != check_of(e, kEntryHead + length)) break;
    std::vector<Range> ranges;
    bool whole = true;
    for (size_t r = 0; r < length;) {
      if (length - r < kRangeHead) {
        whole = false;
        break;
      }
      const uint8_t* p = e + kEntryHead + r;
      const uint32_t count = get32(p + 8);
      if (count > length - r - kRangeHead) {
        whole = false;
        break;
      }
      ranges.push_back(Range{get64(p), p + kRangeHead, count});
      r += kRangeHead + count;
    }
    if (!whole) break;
    entries.push_back(std::move(ranges));
    at += kEntryHead + length + kCheckBytes;
  }
  return entries;
}

// The bytes of the table where a range lies (fewer where the file ends sooner).
std::vector<uint8_t> bytes_at(FileSystem& fs, int fd, const Range& r, const char* name) {
  std::vector<uint8_t> bytes(r.count);
  size_t got = 0;
  while (got < r.count) {
    const long n = fs.read_at(fd, r.offset + got, bytes.data() + got, r.count - got);
    if (n < 0) raise_errno(name);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace

std::string journal_file(FileSystem& fs, const std::string& table) {
  return fs.resolve(table) + ".journal";
}

TableJournal::TableJournal(DbfTable& table) : t_(table) {
  // The table as opened is put on the disk first, so that the size a new journal records is
  // one a power cut cannot take back (a program killed before may have left writes only the
  // system's cache holds). A table that cannot be synced gets no journal this session.
  try {
    sync_or_raise(t_.engine->files(), t_.fd, t_.path);
    durable_size_ = file_size(t_.engine->files(), t_.fd);
  } catch (const EngineError&) {
    no_journal_ = true;
  }
}

TableJournal::~TableJournal() {
  if (fd_ >= 0) engine_close(t_.engine->files(), fd_);
}

void TableJournal::note(uint64_t offset, const void* data, size_t count) {
  if (overflow_ || no_journal_ || count == 0) return;
  if (pending_.size() + kRangeHead + count > kLargestCopied) {
    overflow_ = true;
    pending_.clear();
    pending_.shrink_to_fit();
    return;
  }
  const size_t at = pending_.size();
  pending_.resize(at + kRangeHead + count);
  put64(&pending_[at], offset);
  put32(&pending_[at + 8], static_cast<uint32_t>(count));
  std::memcpy(&pending_[at + kRangeHead], data, count);
}

void TableJournal::make_file() {
  FileSystem& fs = t_.engine->files();
  const std::string path = journal_file(fs, t_.open_name);
  const int fd = engine_create(fs, path);
  if (fd < 0) raise_errno(path.c_str());
  try {
    // Made whole of zeros: no entry of an earlier journal under this name is left in it.
    std::vector<uint8_t> whole(kJournalBytes, 0);
    header_bytes(whole.data(), Header{1, durable_size_, t_.header_length, t_.record_length});
    write_exact_at(fs, fd, 0, whole.data(), whole.size());
    sync_or_raise(fs, fd, path.c_str());
    // Held while the table is open, so that another program opening the notebook meanwhile
    // leaves this journal alone (a file system without locks: nothing held).
    fs.lock(fd, 0, 1, false);
    sync_folder_of(fs, path.c_str());
    round_ = 1;
  } catch (...) {
    engine_close(fs, fd);
    file_remove(fs, path);
    throw;
  }
  fd_ = fd;
  path_ = path;
  entries_ = 0;
  end_ = kHeaderBytes;
}

void TableJournal::write_header() {
  FileSystem& fs = t_.engine->files();
  uint8_t bytes[kHeaderBytes];
  header_bytes(bytes, Header{round_, durable_size_, t_.header_length, t_.record_length});
  write_exact_at(fs, fd_, 0, bytes, sizeof bytes);
  sync_or_raise(fs, fd_, path_.c_str());
}

void TableJournal::sync_table_and_start_round() {
  FileSystem& fs = t_.engine->files();
  sync_or_raise(fs, t_.fd, t_.path);
  synced();
}

void TableJournal::synced() {
  pending_.clear();
  overflow_ = false;
  if (fd_ >= 0 && (entries_ != 0 || header_stale_)) {
    // The table holds everything the round's entries hold: the next round begins (a new
    // number each time entries start again from the header, so that no entry written before
    // can pass for one of the new round). Until its header is on the disk no entry is written,
    // and every commit syncs the table itself.
    ++round_;
    entries_ = 0;
    end_ = kHeaderBytes;
    header_stale_ = true;
  }
  durable_size_ = file_size(t_.engine->files(), t_.fd);
  if (!header_stale_ || fd_ < 0) return;
  write_header();
  header_stale_ = false;
}

bool TableJournal::waits_for_table(size_t header_bytes) {
  if (overflow_ || header_stale_ || no_journal_) return true;
  const size_t length = pending_.size() + kRangeHead + header_bytes;
  if (length > kLargestCopied) return true;  // note() will find the commit too large
  if (fd_ >= 0) return end_ + kEntryHead + length + kCheckBytes > kJournalBytes;
  try {
    make_file();
  } catch (const EngineError&) {
    no_journal_ = true;  // as commit() decides when it cannot make the journal
    return true;
  }
  return false;
}

void TableJournal::commit() {
  if (overflow_ || header_stale_ || no_journal_) {
    sync_table_and_start_round();
    return;
  }
  if (pending_.empty()) return;  // every change written is durable already
  const size_t length = pending_.size();
  const size_t size = kEntryHead + length + kCheckBytes;
  if (fd_ >= 0 && end_ + size > kJournalBytes) {
    sync_table_and_start_round();
    return;
  }
  if (fd_ < 0) {
    try {
      make_file();
    } catch (const EngineError&) {
      // No journal can be made here (a disk without room for it, a folder that takes no new
      // name): the commits of this session wait for the table itself, as without a journal.
      no_journal_ = true;
      sync_table_and_start_round();
      return;
    }
  }
  try {
    std::vector<uint8_t> entry(size);
    std::memcpy(entry.data(), kEntryTag, 4);
    put32(entry.data() + 4, static_cast<uint32_t>(length));
    put64(entry.data() + 8, round_);
    put64(entry.data() + 16, entries_);
    std::memcpy(entry.data() + kEntryHead, pending_.data(), length);
    put64(entry.data() + kEntryHead + length, check_of(entry.data(), kEntryHead + length));
    FileSystem& fs = t_.engine->files();
    write_exact_at(fs, fd_, end_, entry.data(), entry.size());
    sync_or_raise(fs, fd_, path_.c_str());
  } catch (const EngineError&) {
    // The table itself is waited for instead, and a new round begun, so that nothing of the
    // failed entry is ever replayed.
    header_stale_ = true;
    sync_table_and_start_round();
    return;
  }
  end_ += size;
  ++entries_;
  pending_.clear();
}

void TableJournal::close() {
  FileSystem& fs = t_.engine->files();
  // The round is ended before the journal goes, so a journal whose removal fails cannot later
  // write older bytes over the synced table.
  sync_table_and_start_round();
  if (fd_ < 0) return;
  engine_close(fs, fd_);
  fd_ = -1;
  if (fs.remove(path_) != 0) raise_errno(path_.c_str());
  sync_folder_of(fs, path_.c_str());
}

std::string replay_journal(Engine& engine, const std::string& table) {
  FileSystem& fs = engine.files();
  const std::string path = journal_file(fs, table);
  if (!file_exists(fs, path)) return "";
  std::vector<uint8_t> bytes;
  {
    const int fd = engine_open(fs, path);
    if (fd < 0) raise_errno(path.c_str());
    if (fs.lock(fd, 0, 1, false) != 0 && (errno == EAGAIN || errno == EACCES)) {
      // The journal of a program that has the table open now: not a stopped one's.
      engine_close(fs, fd);
      return "";
    }
    try {
      bytes = read_all(fs, fd);
    } catch (...) {
      engine_close(fs, fd);
      throw;
    }
    engine_close(fs, fd);
  }
  Header h;
  if (!read_header(bytes, h)) {
    if (fs.remove(path) != 0) raise_errno(path.c_str());
    sync_folder_of(fs, path.c_str());
    return "";
  }
  const std::string real = fs.resolve(table);
  const int fd = engine_open(fs, real);
  if (fd < 0) raise_errno(real.c_str());
  bool fits = false;
  try {
    fits = journal_fits(fs, fd, h);
  } catch (...) {
    engine_close(fs, fd);
    throw;
  }
  if (!fits) {
    engine_close(fs, fd);
    const std::string kept = path + ".bad";
    file_rename(fs, path, kept);
    sync_folder_of(fs, path.c_str());
    return path + ": does not fit " + real +
           " (the table was changed since), not replayed; kept as " + kept + ".";
  }
  bool changed = false;
  try {
    // Every range is written in the order of the commits; the table changed if any range ends
    // up holding other bytes than before (after a kill the table holds them all already).
    const std::vector<std::vector<Range>> entries = entries_of(bytes, h.round);
    std::vector<std::vector<uint8_t>> before;
    for (const std::vector<Range>& entry : entries)
      for (const Range& r : entry) before.push_back(bytes_at(fs, fd, r, real.c_str()));
    for (const std::vector<Range>& entry : entries)
      for (const Range& r : entry) write_exact_at(fs, fd, r.offset, r.data, r.count);
    size_t i = 0;
    for (const std::vector<Range>& entry : entries)
      for (const Range& r : entry)
        changed = changed || bytes_at(fs, fd, r, real.c_str()) != before[i++];
    sync_or_raise(fs, fd, real.c_str());
  } catch (...) {
    engine_close(fs, fd);
    throw;
  }
  close_file(fs, fd, real.c_str());
  if (fs.remove(path) != 0) raise_errno(path.c_str());
  sync_folder_of(fs, path.c_str());
  if (!changed) return "";
  return real +
         ": changes the program had completed before it stopped written again from its "
         "journal.";
}

}  // namespace kly::engine
