#include "movedb/table_mend.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/dbf_sync.h"
#include "engine/error.h"
#include "engine/error_codes.h"
#include "engine/file_io.h"
#include "engine/file_system.h"
#include "engine/table_format.h"
#include "movedb/database_files.h"

namespace kly::movedb {

namespace {

constexpr uint8_t kEndOfFile = 0x1A;  // other programs may end a table with it

[[noreturn]] void refuse(const std::string& path, const std::string& problem) {
  engine::raise(engine::kErrBadHeader, (path + ": " + problem).c_str());
}

// A positioned read or write through the file system, carried on until every byte is done; a
// failure raises the system error with the path, a read past the end the short-read error.
void read_at(engine::FileSystem& fs, int fd, uint64_t offset, void* out, size_t size,
             const std::string& path) {
  try {
    engine::read_exact_at(fs, fd, offset, out, size);
  } catch (const engine::EngineError& e) {
    engine::raise(e.code(), path.c_str());
  }
}

void write_at(engine::FileSystem& fs, int fd, uint64_t offset, const void* data, size_t size,
              const std::string& path) {
  try {
    engine::write_exact_at(fs, fd, offset, data, size);
  } catch (const engine::EngineError& e) {
    engine::raise(e.code(), path.c_str());
  }
}

// A descriptor of the file system, closed when the scope ends.
struct Fd {
  Fd(engine::FileSystem& files, int descriptor) : fs(files), fd(descriptor) {}
  engine::FileSystem& fs;
  int fd;
  ~Fd() {
    if (fd >= 0) engine::engine_close(fs, fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// What is wrong with the header for this definition (empty when it fits): the version, the sizes
// and every field's name, type and width.
std::string header_problem(const std::vector<uint8_t>& header, const TableDef& def) {
  if ((header[0] & 7) != 3) return "not a table file";
  const uint16_t header_length = engine::get_le16(header.data() + engine::kOffHeaderLength);
  const uint16_t record_length = engine::get_le16(header.data() + engine::kOffRecordLength);
  const size_t descriptors_end =
      engine::kHeaderPrefix + static_cast<size_t>(def.field_count) * engine::kDescriptorSize;
  if (header_length <= descriptors_end || header_length > header.size() ||
      header[descriptors_end] != 0x0D)
    return "fields are not those of this table";
  // The records begin right after the terminator: a longer header would shift every record.
  if (header_length != descriptors_end + 1)
    return "header length " + std::to_string(header_length) + " is not " +
           std::to_string(descriptors_end + 1);
  int expected_length = 1;
  for (int i = 0; i < def.field_count; ++i) {
    const uint8_t* d = header.data() + engine::kHeaderPrefix + i * engine::kDescriptorSize;
    const engine::FieldDescriptor& want = def.fields[i];
    if (std::strncmp(reinterpret_cast<const char*>(d), want.name, sizeof want.name) != 0 ||
        d[engine::kOffFieldType] != static_cast<uint8_t>(want.type) ||
        d[engine::kOffFieldWidth] != want.width)
      return "fields are not those of this table";
    expected_length += want.width;
  }
  if (record_length != expected_length)
    return "record length " + std::to_string(record_length) + " is not " +
           std::to_string(expected_length);
  return "";
}

bool record_flag(uint8_t flag) { return flag == ' ' || flag == '*' || flag == '+' || flag == '-'; }

// The records a commit through a table's journal adds are at most 64 KB (table_journal.cc); a
// larger commit puts its records on the disk before the header that counts them (dbf_sync.cc).
// So after a power cut, records that were never written whole inside the count lie in its last
// 64 KB. Those bytes are read at every open.
constexpr uint64_t kUnsyncedCommitBytes = 64 * 1024;

// The first record from first up to end (exclusive) that was never written whole: it holds a
// zero byte, which no record of this program does (every field is text or digits padded with
// blanks); the blocks of a file the disk never received read as zeros. end when there is none.
uint64_t first_unwritten(engine::FileSystem& fs, int fd, const std::string& path,
                         uint16_t header_length, uint16_t record_length, uint64_t first,
                         uint64_t end) {
  const uint64_t per_read = std::max<uint64_t>(1, kUnsyncedCommitBytes / record_length);
  std::vector<uint8_t> bytes;
  for (uint64_t at = first; at < end; at += per_read) {
    const uint64_t n = std::min(per_read, end - at);
    bytes.resize(static_cast<size_t>(n * record_length));
    read_at(fs, fd, header_length + at * record_length, bytes.data(), bytes.size(), path);
    const auto zero = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    if (zero != bytes.end()) return at + static_cast<uint64_t>(zero - bytes.begin()) / record_length;
  }
  return end;
}

// The table's header as its definition wants it, read from the open file: refuses (nothing
// written) when the file is not this table. Returns the header's bytes.
std::vector<uint8_t> checked_header(engine::FileSystem& fs, int fd, uint64_t size,
                                    const std::string& path, const TableDef& def) {
  if (size < engine::kHeaderPrefix) refuse(path, "shorter than a table header");
  uint8_t prefix[engine::kHeaderPrefix];
  read_at(fs, fd, 0, prefix, sizeof prefix, path);
  const uint16_t stated_length = engine::get_le16(prefix + engine::kOffHeaderLength);
  if (size < stated_length) refuse(path, "cut short inside its header");
  std::vector<uint8_t> header(std::max<size_t>(stated_length, engine::kHeaderPrefix));
  read_at(fs, fd, 0, header.data(), header.size(), path);
  const std::string problem = header_problem(header, def);
  if (!problem.empty()) refuse(path, problem);
  return header;
}

// Reads records first .. first + n - 1 (whole ones the file holds) into out.
void read_records(engine::FileSystem& fs, int fd, uint64_t header_length, uint64_t record_length,
                  uint64_t first, uint64_t n, std::vector<uint8_t>& out, const std::string& path) {
  out.resize(static_cast<size_t>(n * record_length));
  if (n > 0) read_at(fs, fd, header_length + (first - 1) * record_length, out.data(), out.size(), path);
}

// The whole records of the count the file holds.
uint64_t counted_whole(const std::vector<uint8_t>& header, uint64_t size) {
  const uint16_t header_length = engine::get_le16(header.data() + engine::kOffHeaderLength);
  const uint16_t record_length = engine::get_le16(header.data() + engine::kOffRecordLength);
  const uint32_t count = engine::get_le32(header.data() + engine::kOffRecordCount);
  if (size < header_length || record_length == 0) return 0;
  return std::min<uint64_t>(count, (size - header_length) / record_length);
}

constexpr uint64_t kRecordsPerRead = 512;

// A run of zero bytes this long is what the disk never received (no record of this program holds
// a zero byte), e.g. a sparse file whose header claims millions of records nobody wrote: records
// from its start on are not walked, kept aside or taken in, and the file is cut there.
constexpr uint64_t kUnwrittenRun = 1024 * 1024;

// Where the bytes from..end stop being written: the start of the first run of kUnwrittenRun zero
// bytes, else end. Reads no further than that run.
uint64_t written_end(engine::FileSystem& fs, int fd, uint64_t from, uint64_t end,
                     const std::string& path) {
  std::vector<uint8_t> chunk(64 * 1024);
  uint64_t zeros_from = from;
  for (uint64_t at = from; at < end;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), end - at));
    read_at(fs, fd, at, chunk.data(), n, path);
    size_t last = n;
    while (last > 0 && chunk[last - 1] == 0) --last;
    if (last > 0) zeros_from = at + last;
    at += n;
    if (at - zeros_from >= kUnwrittenRun) return zeros_from;
  }
  return end;
}

// Appends the bytes to the side file (made when it is not there) and puts them on the disk.
void keep_aside(engine::FileSystem& fs, const std::string& side, const std::vector<uint8_t>& bytes) {
  const bool there = engine::file_exists(fs, side);
  Fd out(fs, there ? fs.open(side) : engine::engine_create(fs, side));
  if (out.fd < 0) engine::raise_errno(side.c_str());
  const uint64_t end = engine::file_size(fs, out.fd);
  write_at(fs, out.fd, end, bytes.data(), bytes.size(), side);
  if (fs.sync(out.fd) != 0) engine::raise_errno(side.c_str());
  if (!there) engine::sync_folder_of(fs, fs.resolve(side).c_str());
}

}  // namespace

std::string cut_record_file(const std::string& table) { return table + ".part"; }

std::vector<std::string> mend_table(engine::FileSystem& fs, const std::string& path,
                                    const TableDef& def) {
  Fd f(fs, fs.open(path));
  if (f.fd < 0) engine::raise_errno(path.c_str());
  const int64_t end = fs.size(f.fd);
  if (end < 0) engine::raise_errno(path.c_str());
  const uint64_t size = static_cast<uint64_t>(end);
  const std::vector<uint8_t> header = checked_header(fs, f.fd, size, path, def);

  const uint16_t header_length = engine::get_le16(header.data() + engine::kOffHeaderLength);
  const uint16_t record_length = engine::get_le16(header.data() + engine::kOffRecordLength);
  const uint32_t count = engine::get_le32(header.data() + engine::kOffRecordCount);
  const uint64_t data = size - header_length;
  const uint64_t whole = data / record_length;
  const uint64_t records_end = header_length + static_cast<uint64_t>(count) * record_length;
  const uint64_t window = kUnsyncedCommitBytes / record_length + 1;
  // The window ends at the last whole record the file holds, whatever the count claims.
  const uint64_t held = std::min<uint64_t>(whole, count);
  const uint64_t unwritten = first_unwritten(fs, f.fd, path, header_length, record_length,
                                             held > window ? held - window : 0, whole);
  // Sound: the count's records, each written whole, and nothing after them, or one end-of-file
  // byte.
  if (unwritten == whole && whole == count && size == records_end) return {};
  if (unwritten == whole && whole == count && size == records_end + 1) {
    uint8_t last = 0;
    read_at(fs, f.fd, records_end, &last, 1, path);
    if (last == kEndOfFile) return {};
  }

  // The count follows the whole records the file holds, ending before the first record never
  // written whole; records past the count are taken in while they begin with a record's flag.
  uint64_t new_count = std::min<uint64_t>({whole, count, unwritten});
  while (new_count < whole && new_count < unwritten) {
    uint8_t flag = 0;
    read_at(fs, f.fd, header_length + new_count * record_length, &flag, 1, path);
    if (!record_flag(flag)) break;
    ++new_count;
  }
  if (new_count > 0xFFFFFFFFull) refuse(path, "more records than a table can count");
  const uint64_t kept_end = header_length + new_count * record_length;
  // The bytes after the records go aside up to where they stop being written.
  const uint64_t tail_end = written_end(fs, f.fd, kept_end, size, path);
  std::vector<uint8_t> tail(static_cast<size_t>(tail_end - kept_end));
  if (!tail.empty()) read_at(fs, f.fd, kept_end, tail.data(), tail.size(), path);
  const bool only_end_mark = tail.size() == 1 && tail[0] == kEndOfFile;

  std::string done;
  if (unwritten < std::min<uint64_t>(whole, count)) {
    done = " record count " + std::to_string(count) + " set to " + std::to_string(new_count) +
           ", record " + std::to_string(unwritten + 1) + " never written whole";
  } else if (new_count != count) {
    done = " record count " + std::to_string(count) + " set to the " + std::to_string(new_count) +
           " whole records the file holds";
  }
  if (!tail.empty() && !only_end_mark) {
    const std::string side = cut_record_file(path);
    keep_aside(fs, side, tail);
    done += std::string(done.empty() ? "" : ";") + " " + std::to_string(tail.size()) +
            " bytes after the last record moved to " + side;
  }
  if (tail_end < size)
    done += std::string(done.empty() ? "" : ";") + " " + std::to_string(size - tail_end) +
            " bytes from byte " + std::to_string(tail_end) +
            " on were never written (zeros) and are cut off";
  if (kept_end < size && !(only_end_mark && tail_end == size))
    engine::file_truncate(fs, f.fd, kept_end, path);
  uint8_t count_bytes[4];
  engine::put_le32(count_bytes, static_cast<uint32_t>(new_count));
  write_at(fs, f.fd, engine::kOffRecordCount, count_bytes, sizeof count_bytes, path);
  if (fs.sync(f.fd) != 0) engine::raise_errno(path.c_str());
  const std::string line = path + " mended after a stop:" + done + ".";
  return {line};
}

void check_table(engine::FileSystem& fs, const std::string& path, const TableDef& def,
                 bool header_rows) {
  Fd f(fs, fs.open_read(path));
  if (f.fd < 0) engine::raise_errno(path.c_str());
  const int64_t end = fs.size(f.fd);
  if (end < 0) engine::raise_errno(path.c_str());
  const std::vector<uint8_t> header =
      checked_header(fs, f.fd, static_cast<uint64_t>(end), path, def);
  if (!header_rows) return;
  // The header rows: a live row whose key begins with the blank position and the side. They
  // are the first two rows of every table this program made; elsewhere only after an edit by
  // another program, so the rest is read only when they are not there.
  const uint16_t header_length = engine::get_le16(header.data() + engine::kOffHeaderLength);
  const uint16_t record_length = engine::get_le16(header.data() + engine::kOffRecordLength);
  const uint64_t count = counted_whole(header, static_cast<uint64_t>(end));
  const std::string blank(kBoardStringLength, ' ');
  bool white = false, black = false;
  std::vector<uint8_t> rows;
  for (uint64_t first = 1; first <= count && !(white && black); first += kRecordsPerRead) {
    const uint64_t n = std::min(kRecordsPerRead, count - first + 1);
    read_records(fs, f.fd, header_length, record_length, first, n, rows, path);
    for (uint64_t i = 0; i < n; ++i) {
      const uint8_t* r = rows.data() + i * record_length;
      if (!record_flag(r[0]) ||
          std::memcmp(r + 1, blank.data(), blank.size()) != 0)
        continue;
      white = white || r[1 + kBoardStringLength] == 'W';
      black = black || r[1 + kBoardStringLength] == 'B';
    }
  }
  if (!white)
    engine::raise(kErrNoWhiteHeader, (path + ": its header row for White is missing or damaged").c_str());
  if (!black)
    engine::raise(kErrNoBlackHeader, (path + ": its header row for Black is missing or damaged").c_str());
}

std::vector<std::string> mend_flags(engine::FileSystem& fs, const std::string& path,
                                    const TableDef& def) {
  Fd f(fs, fs.open(path));
  if (f.fd < 0) engine::raise_errno(path.c_str());
  const int64_t end = fs.size(f.fd);
  if (end < 0) engine::raise_errno(path.c_str());
  const std::vector<uint8_t> header =
      checked_header(fs, f.fd, static_cast<uint64_t>(end), path, def);
  const uint16_t header_length = engine::get_le16(header.data() + engine::kOffHeaderLength);
  const uint16_t record_length = engine::get_le16(header.data() + engine::kOffRecordLength);
  const uint64_t count = counted_whole(header, static_cast<uint64_t>(end));
  std::vector<uint64_t> damaged;
  std::vector<uint8_t> kept, rows;
  // The record that begins the run of zero records being read (0: none), and the first record
  // of a run long enough to be what the disk never received (0: none).
  uint64_t zeros_from = 0, unwritten = 0;
  for (uint64_t first = 1; first <= count && unwritten == 0; first += kRecordsPerRead) {
    const uint64_t n = std::min(kRecordsPerRead, count - first + 1);
    read_records(fs, f.fd, header_length, record_length, first, n, rows, path);
    for (uint64_t i = 0; i < n; ++i) {
      const uint8_t* r = rows.data() + i * record_length;
      if (std::all_of(r, r + record_length, [](uint8_t b) { return b == 0; })) {
        if (zeros_from == 0) zeros_from = first + i;
        if ((first + i - zeros_from + 1) * record_length >= kUnwrittenRun) {
          unwritten = zeros_from;
          break;
        }
      } else {
        zeros_from = 0;
      }
      if (record_flag(r[0])) continue;
      damaged.push_back(first + i);
      kept.insert(kept.end(), r, r + record_length);
    }
  }
  std::vector<std::string> lines;
  if (unwritten != 0) {
    // The run's records were taken as damaged above: they are nothing to keep.
    while (!damaged.empty() && damaged.back() >= unwritten) damaged.pop_back();
    kept.resize(static_cast<size_t>(damaged.size() * record_length));
    const uint64_t new_count = unwritten - 1;
    uint8_t count_bytes[4];
    engine::put_le32(count_bytes, static_cast<uint32_t>(new_count));
    write_at(fs, f.fd, engine::kOffRecordCount, count_bytes, sizeof count_bytes, path);
    engine::file_truncate(fs, f.fd, header_length + new_count * record_length, path);
    if (fs.sync(f.fd) != 0) engine::raise_errno(path.c_str());
    lines.push_back(path + " mended: records " + std::to_string(unwritten) + " to " +
                    std::to_string(count) +
                    " were never written (zeros): the record count set to " +
                    std::to_string(new_count) + " and the file cut there.");
  }
  if (damaged.empty()) return lines;
  // Kept whole on the disk first; then each becomes a free row, which nothing shows or walks
  // and a later change takes over.
  const std::string side = cut_record_file(path);
  keep_aside(fs, side, kept);
  // The free row keeps the record's text, its zero bytes made blanks: a zero byte marks a record
  // the disk never received, which the next open would cut off with every record after it.
  for (size_t i = 0; i < damaged.size(); ++i) {
    std::vector<uint8_t> freed(kept.begin() + static_cast<std::ptrdiff_t>(i * record_length),
                               kept.begin() + static_cast<std::ptrdiff_t>((i + 1) * record_length));
    std::replace(freed.begin(), freed.end(), uint8_t{0}, uint8_t{' '});
    freed[0] = ' ';
    if (freed.size() > 1) freed[1] = static_cast<uint8_t>(kFreeMark);
    write_at(fs, f.fd, header_length + (damaged[i] - 1) * record_length, freed.data(),
             freed.size(), path);
  }
  if (fs.sync(f.fd) != 0) engine::raise_errno(path.c_str());
  std::string numbers;
  for (size_t i = 0; i < damaged.size() && i < 10; ++i)
    numbers += (i == 0 ? "" : ", ") + std::to_string(damaged[i]);
  if (damaged.size() > 10) numbers += ", ...";
  lines.push_back(path + " mended: " + std::to_string(damaged.size()) +
                  (damaged.size() == 1 ? " record" : " records") + " (" + numbers +
                  ") with a flag that is not a record's moved to " + side + " and freed.");
  return lines;
}

std::vector<std::string> remove_leftovers(engine::FileSystem& fs, const std::string& table,
                                          const std::string& index) {
  std::vector<std::string> lines;
  for (const std::string& name : {table + ".tmp", index + ".tmp", index + ".new"}) {
    if (!engine::file_exists(fs, name)) continue;
    if (fs.remove(fs.resolve(name)) != 0) engine::raise_errno(name.c_str());
    lines.push_back(name + ": temporary file left by a stopped program removed.");
  }
  return lines;
}

}  // namespace kly::movedb
