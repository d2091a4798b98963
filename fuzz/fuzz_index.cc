// Fuzzes the index reader and the tree code. An odd first byte makes the rest an index file
// opened on a small table of 40 records keyed by K, which is then walked both ways, sought and
// changed (each change moves a record's entry); the tree checker runs over the same bytes, and
// when it found the file sound and in step with the table, it must find it so again after the
// changes. An even first byte makes the rest a script of changes on a sound index of that table
// (keys changed to new or repeated ones, records added): after the changes the index is written
// back and the tree checker must find it sound, holding every record once under its key. Engine
// errors of damaged files are caught; a checker finding on a sound index, a crash, a sanitizer
// report or a hang is a finding. The files live in a file system held in memory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/dbf_table.h"
#include "engine/error.h"
#include "engine/memory_file_system.h"
#include "engine/ndx_check.h"
#include "engine/ndx_index.h"
#include "engine/ndx_position.h"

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

constexpr int kRecords = 40;

void write_bytes(const std::string& path, const void* data, size_t size) {
  files().put(path, data, size);
}

struct Scene {
  std::string table = "/fuzz/t.dbf", index = "/fuzz/t.ndx";
  std::string table_bytes;  // the pristine table, restored before each input
  std::string index_bytes;  // its sound index
};

std::string file_bytes(const std::string& path) {
  std::string bytes;
  if (!files().get(path, bytes)) std::abort();
  return bytes;
}

// The tree checker over the index file, and every entry under its record's K: else abort.
void require_sound(DbfTable& t, const std::string& index) {
  dbf_commit(t);
  const uint32_t count = dbf_record_count(t);
  NdxTreeReport r = check_tree_file(index, static_cast<long>(count), files());
  if (!r.ok() || r.entries.size() != count) std::abort();
  for (const NdxEntryRef& e : r.entries) {
    dbf_goto(t, static_cast<int32_t>(e.record), 0);
    if (std::memcmp(dbf_read_record(t), e.key.data(), 6) != 0) std::abort();
  }
}

// True when the checker finds the index file sound and in step with the table.
bool sound_and_in_step(DbfTable& t, const std::string& index) {
  const uint32_t count = dbf_record_count(t);
  NdxTreeReport r = check_tree_file(index, static_cast<long>(count), files());
  if (!r.ok() || r.entries.size() != count) return false;
  bool in_step = true;
  for (const NdxEntryRef& e : r.entries) {
    dbf_goto(t, static_cast<int32_t>(e.record), 0);
    in_step = in_step && e.key.size() == 6 && std::memcmp(dbf_read_record(t), e.key.data(), 6) == 0;
  }
  return in_step;
}

void set_key(DbfTable& t, uint32_t record, unsigned value) {
  char key[8];
  std::snprintf(key, sizeof key, "K%04u", value % 10000);
  dbf_goto(t, static_cast<int32_t>(record), 0);
  std::memcpy(dbf_write_record(t), key, 5);
  dbf_flush(t);
}

// The script of changes on the sound index: two bytes a change.
void run_script(const Scene& s, const uint8_t* data, size_t size) {
  write_bytes(s.index, s.index_bytes.data(), s.index_bytes.size());
  ErrorFrame frame(program_engine());
  Table t;
  const int code = frame.run([&] {
    t = dbf_open(program_engine(), s.table.c_str(), 0);
    ndx_open(*t, s.index.c_str(), 1);
    for (size_t i = 0; i + 1 < size && i < 200; i += 2) {
      const uint32_t count = dbf_record_count(*t);
      const uint32_t record = data[i + 1] % count + 1;
      switch (data[i] % 4) {
        case 0: set_key(*t, record, data[i + 1] * 37u); break;             // a new key
        case 1: set_key(*t, record, (data[i + 1] * 7u) % 3); break;         // one of three keys
        case 2: dbf_append(*t); set_key(*t, count + 1, data[i + 1]); break;  // a new record
        default:                                                           // a seek, no change
          dbf_seek(*t, data[i + 1] % 2 ? "K0" : "K00");
          break;
      }
    }
    require_sound(*t, s.index);
    dbf_close(t);
  });
  if (code != 0) std::abort();  // nothing in a sound index raises
}

template <class Fn>
void quietly(Fn&& fn) {
  ErrorFrame frame(program_engine());
  frame.run(fn);
}


Scene& scene() {
  static Scene s = [] {
    Scene made;
    FieldDescriptor fields[2] = {};
    std::strcpy(fields[0].name, "K");
    fields[0].type = 'C';
    fields[0].width = 6;
    std::strcpy(fields[1].name, "N");
    fields[1].type = 'N';
    fields[1].width = 8;
    fields[1].decimals = 2;
    int code = 0;
    {
      ErrorFrame frame(program_engine());
      code = frame.run([&] {
        dbf_create(program_engine(), made.table.c_str(), 2, fields);
        ndx_create(program_engine(), made.index.c_str(), "K", 0, 6);
        Table t = dbf_open(program_engine(), made.table.c_str(), 0);
        ndx_open(*t, made.index.c_str(), 1);
        for (int i = 1; i <= kRecords; ++i) {
          dbf_append(*t);
          char row[16];
          std::snprintf(row, sizeof row, "K%04d%8.2f", (i * 7) % 40, i * 1.5);
          std::memcpy(dbf_write_record(*t), row, 14);
        }
        dbf_close(t);
      });
    }
    if (code != 0) std::abort();
    made.table_bytes = file_bytes(made.table);
    made.index_bytes = file_bytes(made.index);
    return made;
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t whole_size) {
  if (whole_size < 1 || whole_size > 64 * 512 + 1) return 0;  // large files repeat small ones
  Scene& s = scene();
  files().clear();
  Emptied emptied;
  write_bytes(s.table, s.table_bytes.data(), s.table_bytes.size());
  const uint8_t* data = bytes + 1;
  const size_t size = whole_size - 1;
  if (bytes[0] % 2 == 0) {
    run_script(s, data, size);
    return 0;
  }
  write_bytes(s.index, data, size);

  // The checker reads the bytes as they are.
  if (size >= 512) {
    NdxHeader h = ndx_decode_header(data);
    check_tree(h, [&](uint32_t n, uint8_t* page) {
      size_t at = static_cast<size_t>(n) * 512;
      if (at + 512 > size) return false;
      std::memcpy(page, data + at, 512);
      return true;
    }, kRecords);
  }

  Table t;
  quietly([&] { t = dbf_open(program_engine(), s.table.c_str(), 0); });
  if (!t) return 0;
  bool opened = false;
  quietly([&] {
    ndx_open(*t, s.index.c_str(), 1);
    opened = true;
  });
  if (opened) {
    bool sound = false;
    quietly([&] { sound = sound_and_in_step(*t, s.index); });
    quietly([&] {
      dbf_go(*t, 1, 0);
      for (int i = 0; i < 100 && dbf_status(*t) == kOnRecord; ++i) dbf_go(*t, 1, 1);
    });
    quietly([&] {
      dbf_go(*t, 0, 2);
      for (int i = 0; i < 100 && dbf_status(*t) == kOnRecord; ++i) dbf_go(*t, -1, 1);
    });
    for (const char* text : {"K0", "K0013", "K9", ""}) quietly([&] { dbf_seek(*t, text); });
    dbf_set_exact(program_engine(), true);
    quietly([&] { dbf_seek(*t, "K0021"); });
    dbf_set_exact(program_engine(), false);
    bool changed = true;
    for (int r = 1; r <= kRecords; r += 13) {
      ErrorFrame frame(program_engine());
      changed = frame.run([&] {
        dbf_goto(*t, r, 0);
        std::memcpy(dbf_write_record(*t), "K0077", 5);
        dbf_go(*t, 1, 1);
      }) == 0 && changed;
    }
    // A sound index stays sound through every change it takes.
    if (sound && changed) quietly([&] { require_sound(*t, s.index); });
  }
  quietly([&] { dbf_close(t); });
  return 0;
}
