#include "engine/table_journal.h"

#include <algorithm>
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

constexpr char kTitle[16] = "KLY journal 2\n";
// The journals of earlier versions of the program: no names of their tables, and entries
// without their fingerprints.
constexpr char kOldTitle[16] = "KLY journal 1\n";
constexpr uint8_t kEntryTag[4] = {'K', 'L', 'Y', 'J'};
constexpr size_t kHeaderBytes = 512;
constexpr size_t kEntryHead = 32;     // tag, length, round, number, fingerprint
constexpr size_t kOldEntryHead = 24;  // tag, length, round, number
constexpr size_t kHeaderChecked = 96;  // the header's bytes its check covers
constexpr size_t kRangeHead = 12;  // offset, count
constexpr size_t kCheckBytes = 8;
// The journal's size, written whole when it is made: 256 KB hold about 500 stored moves of the
// move database (a record and the table header each), so a new round, which waits for the
// table itself, comes about once in 500 commits. Larger commits than a quarter of it (a batch
// of an import) wait for the table directly: copying them would double their writes for no
// gain, the table's new size being a small part of their cost. The engine may ask for a
// smaller one (Engine::journal_bytes); none is larger.
constexpr size_t kJournalBytes = 256 * 1024;
constexpr size_t kSmallestJournal = 8 * 1024;

// The size the journals of t's engine are made at, and the largest commit they copy.
size_t journal_bytes_of(const DbfTable& t) {
  return std::clamp<size_t>(t.engine->journal_bytes, kSmallestJournal, kJournalBytes);
}
size_t largest_copied_of(const DbfTable& t) { return journal_bytes_of(t) / 4; }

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

// What a journal's header holds: its round, the table as the round found it (synced): the size it
// cannot have fallen below since, its header and record lengths and its record count, the
// names the system gives the table file and the journal file (device, number, making time), and
// the fingerprint of the table's watched bytes (below). An old journal holds only the first four.
using Identity = FileIdentity;

struct Header {
  bool old = false;  // "KLY journal 1"
  uint64_t round = 0;
  uint64_t table_size = 0;
  uint16_t header_length = 0;
  uint16_t record_length = 0;
  uint32_t record_count = 0;
  Identity table;
  Identity journal;
  uint64_t fingerprint = 0;
};

void header_bytes(uint8_t* out, const Header& h) {
  std::memset(out, 0, kHeaderBytes);
  std::memcpy(out, kTitle, sizeof kTitle);
  put64(out + 16, h.round);
  put64(out + 24, h.table_size);
  put32(out + 32, static_cast<uint32_t>(h.header_length) | static_cast<uint32_t>(h.record_length)
                                                               << 16);
  put32(out + 36, h.record_count);
  put64(out + 40, h.table.device);
  put64(out + 48, h.table.number);
  put64(out + 56, static_cast<uint64_t>(h.table.born_ns));
  put64(out + 64, h.journal.device);
  put64(out + 72, h.journal.number);
  put64(out + 80, static_cast<uint64_t>(h.journal.born_ns));
  put64(out + 88, h.fingerprint);
  put64(out + kHeaderChecked, check_of(out, kHeaderChecked));
}

bool read_header(const std::vector<uint8_t>& bytes, Header& h) {
  if (bytes.size() < kHeaderBytes) return false;
  const uint8_t* p = bytes.data();
  h.round = get64(p + 16);
  h.table_size = get64(p + 24);
  h.header_length = static_cast<uint16_t>(get32(p + 32));
  h.record_length = static_cast<uint16_t>(get32(p + 32) >> 16);
  if (std::memcmp(p, kOldTitle, sizeof kOldTitle) == 0) {
    h.old = true;
    return get64(p + 40) == check_of(p, 40);
  }
  if (std::memcmp(p, kTitle, sizeof kTitle) != 0 ||
      get64(p + kHeaderChecked) != check_of(p, kHeaderChecked))
    return false;
  h.record_count = get32(p + 36);
  h.table = Identity{get64(p + 40), get64(p + 48), static_cast<int64_t>(get64(p + 56))};
  h.journal = Identity{get64(p + 64), get64(p + 72), static_cast<int64_t>(get64(p + 80))};
  h.fingerprint = get64(p + 88);
  return true;
}

Identity identity_of(FileSystem& fs, int fd, const char* name) {
  FileStatus st;
  if (fs.status(fd, st) != 0) raise_errno(name);
  return Identity{st.device, st.number, st.born_ns};
}

// The watched bytes of a table: its header, its first record and the last record of its count
// (the count the round began with). A journal's round holds their fingerprint as the round
// found them, and each entry holds it as the commit left them: two notebooks of one kind of
// table differ in their records, and a table made again differs from the old one in its names.
// Left out: the header's date and count (every commit writes them) and bytes 12-15 of each
// field descriptor (the first write-back of a header made elsewhere sets them).
std::vector<WatchedSpan> watched_spans(uint16_t header_length, uint16_t record_length,
                                       uint32_t count) {
  std::vector<WatchedSpan> spans{{0, header_length}};
  if (count >= 1 && record_length > 0) {
    spans.push_back({header_length, record_length});
    if (count > 1)
      spans.push_back({header_length + static_cast<uint64_t>(count - 1) * record_length,
                       record_length});
  }
  return spans;
}

bool unwatched_byte(uint64_t at, uint16_t header_length) {
  if (at >= 1 && at <= 7) return true;
  const uint64_t fields = header_length > 33 ? (header_length - 33u) / 32u : 0;
  return at >= 32 && at < 32 + fields * 32 && (at - 32) % 32 >= 12 && (at - 32) % 32 < 16;
}

uint64_t fingerprint_of(const std::vector<uint8_t>& watched, const std::vector<WatchedSpan>& spans,
                        uint16_t header_length) {
  uint64_t h = 0xcbf29ce484222325ULL;
  size_t at = 0;
  for (const WatchedSpan& s : spans)
    for (uint32_t i = 0; i < s.length; ++i, ++at)
      if (!unwatched_byte(s.offset + i, header_length))
        h = (h ^ watched[at]) * 0x100000001b3ULL;
  return h;
}

// Copies what a write of count bytes at offset puts into the watched spans.
void overlay(std::vector<uint8_t>& watched, const std::vector<WatchedSpan>& spans,
             uint64_t offset, const uint8_t* data, size_t count) {
  size_t at = 0;
  for (const WatchedSpan& s : spans) {
    const uint64_t from = std::max(offset, s.offset);
    const uint64_t to = std::min<uint64_t>(offset + count, s.offset + s.length);
    if (from < to)
      std::memcpy(&watched[at + static_cast<size_t>(from - s.offset)],
                  data + static_cast<size_t>(from - offset),
                  static_cast<size_t>(to - from));
    at += s.length;
  }
}

// The watched bytes as the table file holds them (the spans lie within it).
std::vector<uint8_t> read_watched(FileSystem& fs, int fd, const std::vector<WatchedSpan>& spans) {
  size_t total = 0;
  for (const WatchedSpan& s : spans) total += s.length;
  std::vector<uint8_t> watched(total);
  size_t at = 0;
  for (const WatchedSpan& s : spans) {
    read_exact_at(fs, fd, s.offset, watched.data() + at, s.length);
    at += s.length;
  }
  return watched;
}

// The bytes of an open journal (all of them: a journal is small).
std::vector<uint8_t> read_all(FileSystem& fs, int fd) {
  const uint64_t size = file_size(fs, fd);
  // A journal larger than any this program writes is not read whole; its header decides.
  std::vector<uint8_t> bytes(static_cast<size_t>(size > kJournalBytes ? kHeaderBytes : size));
  if (!bytes.empty()) read_exact_at(fs, fd, 0, bytes.data(), bytes.size());
  return bytes;
}

// A range of the table file an entry holds.
struct Range {
  uint64_t offset;
  const uint8_t* data;
  uint32_t count;
};

// The complete entries of the round from byte 512 on, in order, as lists of ranges; the
// fingerprint of the watched bytes as the last of them left them (an old journal's entries hold
// none).
std::vector<std::vector<Range>> entries_of(const std::vector<uint8_t>& bytes, const Header& h,
                                           uint64_t* last_fingerprint) {
  const size_t head = h.old ? kOldEntryHead : kEntryHead;
  std::vector<std::vector<Range>> entries;
  size_t at = kHeaderBytes;
  for (uint64_t number = 0;; ++number) {
    if (bytes.size() < at || bytes.size() - at < head + kCheckBytes) break;
    const uint8_t* e = bytes.data() + at;
    if (std::memcmp(e, kEntryTag, 4) != 0) break;
    const uint32_t length = get32(e + 4);
    if (length > bytes.size() - at - head - kCheckBytes) break;
    if (get64(e + 8) != h.round || get64(e + 16) != number) break;
    if (get64(e + head + length) != check_of(e, head + length)) break;
    std::vector<Range> ranges;
    bool whole = true;
    for (size_t r = 0; r < length;) {
      if (length - r < kRangeHead) {
        whole = false;
        break;
      }
      const uint8_t* p = e + head + r;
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
    if (!h.old) *last_fingerprint = get64(e + 24);
    at += head + length + kCheckBytes;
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
    begin_round();
  } catch (const EngineError&) {
    no_journal_ = true;
  }
}

TableJournal::~TableJournal() {
  if (fd_ >= 0) engine_close(t_.engine->files(), fd_);
}

void TableJournal::begin_round() {
  FileSystem& fs = t_.engine->files();
  durable_size_ = file_size(fs, t_.fd);
  uint8_t prefix[12] = {};
  if (durable_size_ >= sizeof prefix) read_exact_at(fs, t_.fd, 0, prefix, sizeof prefix);
  const uint16_t header_length = static_cast<uint16_t>(prefix[8] | prefix[9] << 8);
  const uint16_t record_length = static_cast<uint16_t>(prefix[10] | prefix[11] << 8);
  uint64_t count = get32(prefix + 4);
  // The records the file holds whole (a count ahead of them watches the last whole one).
  const uint64_t whole = durable_size_ < header_length || record_length == 0
                             ? 0
                             : (durable_size_ - header_length) / record_length;
  count = std::min(count, whole);
  round_count_ = static_cast<uint32_t>(count);
  watched_header_ = durable_size_ >= header_length ? header_length : 0;
  spans_ = watched_spans(watched_header_, record_length, round_count_);
  watched_ = read_watched(fs, t_.fd, spans_);
  durable_watched_ = watched_;
  round_fingerprint_ = fingerprint_of(watched_, spans_, watched_header_);
  written_ = false;
  held_.clear();
}

void TableJournal::note(uint64_t offset, const void* data, size_t count) {
  if (count == 0) return;
  written_ = true;
  if (overflow_ || no_journal_) return;
  if (pending_.size() + kRangeHead + count > largest_copied_of(t_)) {
    overflow_ = true;
    pending_.clear();
    pending_.shrink_to_fit();
    return;
  }
  overlay(watched_, spans_, offset, static_cast<const uint8_t*>(data), count);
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
    table_identity_ = identity_of(fs, t_.fd, t_.path);
    journal_identity_ = identity_of(fs, fd, path.c_str());
    // Made whole of zeros: no entry of an earlier journal under this name is left in it.
    std::vector<uint8_t> whole(journal_bytes_of(t_), 0);
    round_ = 1;
    header_now(whole.data());
    write_exact_at(fs, fd, 0, whole.data(), whole.size());
    sync_or_raise(fs, fd, path.c_str());
    // Held while the table is open, so that another program opening the notebook meanwhile
    // leaves this journal alone (a file system without locks: nothing held).
    fs.lock(fd, 0, 1, false);
    sync_folder_of(fs, path.c_str());
  } catch (...) {
    engine_close(fs, fd);
    file_remove(fs, path);
    round_ = 0;
    throw;
  }
  fd_ = fd;
  path_ = path;
  entries_ = 0;
  end_ = kHeaderBytes;
}

void TableJournal::header_now(uint8_t* out) const {
  Header h;
  h.round = round_;
  h.table_size = durable_size_;
  h.header_length = t_.header_length;
  h.record_length = t_.record_length;
  h.record_count = round_count_;
  h.table = table_identity_;
  h.journal = journal_identity_;
  h.fingerprint = round_fingerprint_;
  header_bytes(out, h);
}

void TableJournal::write_header() {
  FileSystem& fs = t_.engine->files();
  uint8_t bytes[kHeaderBytes];
  header_now(bytes);
  write_exact_at(fs, fd_, 0, bytes, sizeof bytes);
  sync_or_raise(fs, fd_, path_.c_str());
}

void TableJournal::end_journal() {
  // The journal's old round must not outlive the table's sync: replayed after a later stop, it
  // would write older bytes over newer ones. Cut to nothing (a journal without a header is
  // removed unread at the next open) or removed, whichever the disk allows; the commits of the
  // rest of the session wait for the table itself.
  FileSystem& fs = t_.engine->files();
  int error = 0;
  bool ended = fs.truncate(fd_, 0) == 0 && (fs.sync(fd_) == 0 || errno == EINVAL);
  if (!ended) error = errno;
  engine_close(fs, fd_);
  fd_ = -1;
  no_journal_ = true;
  header_stale_ = false;
  if (fs.remove(path_) == 0) {
    try {
      sync_folder_of(fs, path_.c_str());
      ended = true;
    } catch (const EngineError&) {
    }
  } else if (error == 0) {
    error = errno;
  }
  if (ended) return;
  errno = error != 0 ? error : EIO;
  raise_errno(path_.c_str());
}

void TableJournal::sync_table_and_start_round() {
  FileSystem& fs = t_.engine->files();
  sync_or_raise(fs, t_.fd, t_.path);
  synced();
}

void TableJournal::synced() {
  pending_.clear();
  overflow_ = false;
  if (fd_ >= 0 && (entries_ != 0 || header_stale_ || written_)) {
    // The table holds everything the round's entries hold: the next round begins (a new
    // number each time entries start again from the header, so that no entry written before
    // can pass for one of the new round). Until its header is on the disk no entry is written,
    // and every commit syncs the table itself.
    ++round_;
    entries_ = 0;
    end_ = kHeaderBytes;
    header_stale_ = true;
  }
  if (fd_ < 0) {
    // No journal yet: the one a later commit makes begins from the table as it is now.
    try {
      begin_round();
    } catch (const EngineError&) {
      no_journal_ = true;
    }
    return;
  }
  if (!header_stale_) return;
  try {
    begin_round();
    write_header();
    header_stale_ = false;
  } catch (const EngineError&) {
    end_journal();
  }
}

bool TableJournal::waits_for_table(size_t header_bytes) {
  if (overflow_ || header_stale_ || no_journal_) return true;
  const size_t length = pending_.size() + kRangeHead + header_bytes;
  if (length > largest_copied_of(t_)) return true;  // note() will find the commit too large
  if (fd_ >= 0) return end_ + kEntryHead + length + kCheckBytes > journal_bytes_of(t_);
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
  if (fd_ >= 0 && end_ + size > journal_bytes_of(t_)) {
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
    write_entry(pending_.data(), length, fingerprint_of(watched_, spans_, watched_header_));
  } catch (const EngineError&) {
    // The table itself is waited for instead, and a new round begun, so that nothing of the
    // failed entry is ever replayed.
    header_stale_ = true;
    sync_table_and_start_round();
    return;
  }
  durable_watched_ = watched_;
  pending_.clear();
}

void TableJournal::write_entry(const uint8_t* ranges, size_t length, uint64_t fingerprint) {
  const size_t size = kEntryHead + length + kCheckBytes;
  std::vector<uint8_t> entry(size);
  std::memcpy(entry.data(), kEntryTag, 4);
  put32(entry.data() + 4, static_cast<uint32_t>(length));
  put64(entry.data() + 8, round_);
  put64(entry.data() + 16, entries_);
  put64(entry.data() + 24, fingerprint);
  std::memcpy(entry.data() + kEntryHead, ranges, length);
  put64(entry.data() + kEntryHead + length, check_of(entry.data(), kEntryHead + length));
  FileSystem& fs = t_.engine->files();
  write_exact_at(fs, fd_, end_, entry.data(), entry.size());
  sync_or_raise(fs, fd_, path_.c_str());
  end_ += size;
  ++entries_;
}

void TableJournal::before_writing(uint32_t first, uint32_t count) {
  if (no_journal_ || count == 0 || first > round_count_) return;  // appended records: nothing
  const uint32_t last = static_cast<uint32_t>(std::min<uint64_t>(
      static_cast<uint64_t>(first) + count - 1, round_count_));
  std::vector<uint32_t> records;
  for (uint32_t r = first; r <= last; ++r)
    if (held_.count(r) == 0) records.push_back(r);
  if (!records.empty()) before_writing(records);
}

void TableJournal::before_writing(const std::vector<uint32_t>& records) {
  if (no_journal_ || records.empty() || records.front() > round_count_) return;
  for (int attempt = 1;; ++attempt) {
    const std::vector<uint32_t> due = not_held(records);
    if (due.empty() || no_journal_) return;
    try {
      hold_before_writing(due);
      return;
    } catch (const EngineError&) {
      // As for a commit's entry: a new round, so that nothing of the failed entry is ever
      // replayed; then once more in it (the records are not written yet: the table holds them
      // as the entry would have).
      if (fd_ >= 0) {
        header_stale_ = true;
        sync_table_and_start_round();
      }
      if (attempt >= 2) throw;
    }
  }
}

std::vector<uint32_t> TableJournal::not_held(const std::vector<uint32_t>& records) const {
  std::vector<uint32_t> due;
  for (uint32_t r : records)
    if (r >= 1 && r <= round_count_ && held_.count(r) == 0) due.push_back(r);
  return due;
}

void TableJournal::hold_before_writing(std::vector<uint32_t> records) {
  if (fd_ < 0) {
    try {
      make_file();
    } catch (const EngineError&) {
      // No journal can be made here: the session goes on without one (see commit()).
      no_journal_ = true;
      return;
    }
  }
  const size_t record_bytes = kRangeHead + t_.record_length;  // at most, one range a record
  auto size_of = [&](size_t n) { return kEntryHead + n * record_bytes + kCheckBytes; };
  if (header_stale_ || end_ + size_of(records.size()) > kJournalBytes) {
    // A new round first (everything written so far made durable), whose journal has room.
    sync_table_and_start_round();
    if (no_journal_) return;
    records = not_held(records);
    if (records.empty()) return;
  }
  // What an empty journal cannot take (records of more than 1 KB) is held run by run as the
  // records are written.
  while (records.size() > 1 && end_ + size_of(records.size()) > kJournalBytes) records.pop_back();
  if (end_ + size_of(records.size()) > kJournalBytes) return;
  FileSystem& fs = t_.engine->files();
  std::vector<uint8_t> ranges;
  for (size_t i = 0; i < records.size();) {
    size_t n = 1;
    while (i + n < records.size() && records[i + n] == records[i] + n) ++n;
    const size_t bytes = n * t_.record_length;
    const size_t at = ranges.size();
    ranges.resize(at + kRangeHead + bytes);
    put64(&ranges[at], record_offset(t_, records[i]));
    put32(&ranges[at + 8], static_cast<uint32_t>(bytes));
    read_exact_at(fs, t_.fd, record_offset(t_, records[i]), &ranges[at + kRangeHead], bytes);
    i += n;
  }
  // The bytes are the table's as the entries so far leave it: the watched ones unchanged.
  write_entry(ranges.data(), ranges.size(),
              fingerprint_of(durable_watched_, spans_, watched_header_));
  held_.insert(records.begin(), records.end());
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

namespace {

// Sets a journal aside as NAME.journal.bad (never replayed) and says why in one line.
std::string set_aside(FileSystem& fs, const std::string& path, const std::string& why) {
  const std::string kept = path + ".bad";
  file_rename(fs, path, kept);
  sync_folder_of(fs, path.c_str());
  return path + ": " + why + ", not replayed; kept as " + kept + ".";
}

void remove_journal(FileSystem& fs, const std::string& path) {
  if (fs.remove(path) != 0) raise_errno(path.c_str());
  sync_folder_of(fs, path.c_str());
}

// Why a journal is not its table's (empty when it is): the table must be at least the size it
// had when the round began, with the same header and record lengths (an older copy of it, or
// a table of another kind, would be spoilt by its bytes); then, for a journal that names its
// table, the names and the watched bytes decide. The table's file names itself by its device,
// number and making time, and so does the journal: when the journal is where it was made but
// the table is not (made again, or another file renamed over it), the table is another. When
// both are (the program stopped here) or neither is (the folder was copied: the copy's bytes
// are the original's), the watched bytes must be as the round began, or as the last entry left
// them once every entry is laid over them: another notebook's table, or one copied over this
// one's name, holds other records.
std::string why_not_its_table(FileSystem& fs, int fd, const char* name, const Header& h,
                              const Identity& journal,
                              const std::vector<std::vector<Range>>& entries,
                              uint64_t last_fingerprint) {
  if (entries.empty()) return "";  // nothing to write: removed
  const uint64_t size = file_size(fs, fd);
  if (size < h.table_size || size < 12) return "the table was changed since";
  uint8_t prefix[12];
  read_exact_at(fs, fd, 0, prefix, sizeof prefix);
  if ((prefix[8] | prefix[9] << 8) != h.header_length ||
      (prefix[10] | prefix[11] << 8) != h.record_length)
    return "the table was changed since";
  if (h.old) return "";
  if (journal == h.journal && !(identity_of(fs, fd, name) == h.table))
    return "the table was made again or replaced since";
  const uint16_t header_length = h.table_size >= h.header_length ? h.header_length : 0;
  const std::vector<WatchedSpan> spans =
      watched_spans(header_length, h.record_length, h.record_count);
  std::vector<uint8_t> watched = read_watched(fs, fd, spans);
  if (fingerprint_of(watched, spans, header_length) == h.fingerprint) return "";
  for (const std::vector<Range>& entry : entries)
    for (const Range& r : entry) overlay(watched, spans, r.offset, r.data, r.count);
  if (fingerprint_of(watched, spans, header_length) == last_fingerprint) return "";
  return "the table holds other records than it was written for";
}

}  // namespace

std::string replay_journal(Engine& engine, const std::string& table) {
  FileSystem& fs = engine.files();
  const std::string path = journal_file(fs, table);
  if (!file_exists(fs, path)) return "";
  std::vector<uint8_t> bytes;
  uint64_t journal_size = 0;
  Identity journal;
  {
    const int fd = engine_open(fs, path);
    if (fd < 0) raise_errno(path.c_str());
    if (fs.lock(fd, 0, 1, false) != 0 && (errno == EAGAIN || errno == EACCES)) {
      // The journal of a program that has the table open now: not a stopped one's.
      engine_close(fs, fd);
      return "";
    }
    try {
      journal_size = file_size(fs, fd);
      journal = identity_of(fs, fd, path.c_str());
      bytes = read_all(fs, fd);
    } catch (...) {
      // A read that fails says nothing of the journal: the open fails, and the journal is
      // there for the next one.
      engine_close(fs, fd);
      throw;
    }
    engine_close(fs, fd);
  }
  if (journal_size > kJournalBytes)
    return set_aside(fs, path, "is larger than any journal this program writes");
  Header h;
  if (!read_header(bytes, h)) {
    remove_journal(fs, path);
    return "";
  }
  uint64_t last_fingerprint = h.fingerprint;
  const std::vector<std::vector<Range>> entries = entries_of(bytes, h, &last_fingerprint);
  const std::string real = fs.resolve(table);
  const int fd = engine_open(fs, real);
  if (fd < 0) raise_errno(real.c_str());
  std::string why;
  try {
    why = why_not_its_table(fs, fd, real.c_str(), h, journal, entries, last_fingerprint);
  } catch (...) {
    engine_close(fs, fd);
    throw;
  }
  if (!why.empty()) {
    engine_close(fs, fd);
    return set_aside(fs, path, "does not fit " + real + " (" + why + ")");
  }
  bool changed = false;
  try {
    // Every range is written in the order of the commits; the table changed if any range ends
    // up holding other bytes than before (after a kill the table holds them all already).
    std::vector<std::vector<uint8_t>> before;
    for (const std::vector<Range>& entry : entries)
      for (const Range& r : entry) before.push_back(bytes_at(fs, fd, r, real.c_str()));
    for (const std::vector<Range>& entry : entries)
      for (const Range& r : entry) write_exact_at(fs, fd, r.offset, r.data, r.count);
    size_t i = 0;
    for (const std::vector<Range>& entry : entries)
      for (const Range& r : entry)
        changed = changed || bytes_at(fs, fd, r, real.c_str()) != before[i++];
    if (!entries.empty()) sync_or_raise(fs, fd, real.c_str());
  } catch (...) {
    engine_close(fs, fd);
    throw;
  }
  close_file(fs, fd, real.c_str());
  remove_journal(fs, path);
  if (!changed) return "";
  return real +
         ": changes the program had completed before it stopped written again from its "
         "journal.";
}

}  // namespace kly::engine
