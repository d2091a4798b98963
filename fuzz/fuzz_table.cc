// Fuzzes the table reader with arbitrary bytes as a table file: open it, read every field of the
// first records as values and as a row image, walk back and forth, change and append a record,
// close. Every engine error is caught; a crash, a sanitizer report or a hang is a finding. When
// the changes were all taken, the table is opened again and must give back exactly what was
// written (the changed record, the appended one and its deletion flag) and the record count.
// The file lives in a file system held in memory.
#include <cstdint>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/dbf_table.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/field_value.h"
#include "engine/memory_file_system.h"

using namespace kly::engine;

// The files every input is played on, and the table engine on them.
MemoryFileSystem& files() {
  // A small disk (a file claiming more records than it holds finds it full), whose syncs are
  // not durable: no power is cut here, and the tables need no journals.
  static MemoryFileSystem fs(false, 1 << 20);
  return fs;
}

kly::engine::Engine& program_engine() {
  static kly::engine::Engine engine(files());
  return engine;
}

// Empties the files and the engine's page cache when an input ends: what the input allocated is
// freed within it, else libFuzzer runs it again to look for a leak.
struct Emptied {
  ~Emptied() {
    program_engine().drop_shared_cache();
    files().clear();
  }
};

namespace {

const std::string kPath = "/fuzz/t.dbf";

template <class Fn>
void quietly(Fn&& fn) {
  ErrorFrame frame(program_engine());
  frame.run(std::forward<Fn>(fn));
}

// What exercise wrote: record numbers and their bytes after the deletion flag.
struct Written {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> records;
  uint32_t count = 0;
  bool all_taken = false;
};

void exercise(DbfTable* t, const uint8_t* data, size_t size, Written& w) {
  uint32_t records = std::min<uint32_t>(dbf_record_count(*t), 8);
  std::vector<uint8_t> row(dbf_row_size(*t) + 1);
  for (uint32_t n = 1; n <= records; ++n) {
    quietly([&] {
      dbf_goto(*t, static_cast<int32_t>(n), 0);
      for (int i = 0; i < dbf_field_count(*t); ++i) {
        quietly([&] { field_value(t, i, 0); });
      }
      dbf_get_row(t, row.data());
      dbf_deleted(*t);
    });
  }
  quietly([&] {
    dbf_goto(*t, -1, 2);
    dbf_goto(*t, -3, 1);
    dbf_goto(*t, 2, 1);
  });
  quietly([&] {
    dbf_goto(*t, 1, 0);
    dbf_get_row(t, row.data());
    dbf_put_row(t, row.data());
  });
  // Record 1 (when there is one) and a new record take bytes of the input; the new one is marked
  // deleted. Only printable bytes: a field's text is what any reader would take back.
  const size_t length = dbf_record_length(*t) - 1u;
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(' ' + data[i % size] % 95);
  ErrorFrame frame(program_engine());
  w.all_taken = frame.run([&] {
    if (dbf_record_count(*t) >= 1) {
      dbf_goto(*t, 1, 0);
      std::memcpy(dbf_write_record(*t), bytes.data(), length);
      w.records.push_back({1, bytes});
    }
    std::reverse(bytes.begin(), bytes.end());
    const uint32_t n = dbf_append(*t);
    std::memcpy(dbf_write_record(*t), bytes.data(), length);
    dbf_set_deleted(*t, true);
    bytes.insert(bytes.begin(), '*');  // the flag is checked too
    w.records.push_back({n, bytes});
    w.count = dbf_record_count(*t);
  }) == 0;
}

// Opens the table again and compares what was written.
void read_back(const std::string& path, const Written& w) {
  ErrorFrame frame(program_engine());
  const int code = frame.run([&] {
    Table t = dbf_open(program_engine(), path.c_str(), 0);
    if (dbf_record_count(*t) != w.count) std::abort();
    for (const auto& [n, bytes] : w.records) {
      if (n > static_cast<uint32_t>(INT32_MAX)) continue;  // positions are signed 32-bit numbers
      dbf_goto(*t, static_cast<int32_t>(n), 0);
      const uint8_t* have = dbf_read_record(*t);
      const bool flagged = bytes.size() == dbf_record_length(*t);
      if (flagged && (!dbf_deleted(*t) || std::memcmp(have, bytes.data() + 1, bytes.size() - 1) != 0))
        std::abort();
      if (!flagged && std::memcmp(have, bytes.data(), bytes.size()) != 0) std::abort();
    }
    dbf_close(t);
  });
  if (code != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string& path = kPath;
  files().clear();
  Emptied emptied;
  files().put(path, data, size);
  Table t;
  quietly([&] { t = dbf_open(program_engine(), path.c_str(), 0); });
  if (!t) return 0;
  Written w;
  quietly([&] { exercise(t.get(), data, size, w); });
  ErrorFrame closing(program_engine());
  const bool closed = closing.run([&] { dbf_close(t); }) == 0;
  if (closed && w.all_taken) read_back(path, w);
  return 0;
}
