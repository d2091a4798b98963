// Fuzzes the index reader and the tree code with arbitrary index files: the bytes become an index
// opened on a small table of 40 records keyed by K, which is then walked both ways, sought and
// changed (each change moves a record's entry). The tree checker runs over the same bytes. Every
// engine error is caught; a crash, a sanitizer report or a hang is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/dbf_table.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/ndx_check.h"
#include "engine/ndx_index.h"
#include "engine/ndx_position.h"

using namespace kly::engine;

// The table engine of this program.
kly::engine::Engine& program_engine() {
  static kly::engine::Engine engine;
  return engine;
}

namespace {

struct Scene {
  std::string dir, table, index;
  std::vector<uint8_t> table_bytes;  // the pristine table, restored before each input
};

template <class Fn>
void quietly(Fn&& fn) {
  ErrorFrame frame;
  frame.run(fn);
}

void write_bytes(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

Scene& scene() {
  static Scene s = [] {
    Scene made;
    char tmpl[] = "/tmp/kly_fuzz_index_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    made.dir = tmpl;
    made.table = made.dir + "/t.dbf";
    made.index = made.dir + "/t.ndx";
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
      ErrorFrame frame;
      code = frame.run([&] {
        dbf_create(program_engine(), made.table.c_str(), 2, fields);
        DbfTable* t = dbf_open(program_engine(), made.table.c_str(), 0);
        for (int i = 1; i <= 40; ++i) {
          dbf_append(*t);
          char row[16];
          std::snprintf(row, sizeof row, "K%04d%8.2f", (i * 7) % 40, i * 1.5);
          std::memcpy(dbf_write_record(*t), row, 14);
        }
        dbf_close(t);
      });
    }
    if (code != 0) std::abort();
    std::FILE* f = std::fopen(made.table.c_str(), "rb");
    int c;
    while ((c = std::fgetc(f)) != EOF) made.table_bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return made;
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 512) return 0;  // large files only repeat what small ones show
  Scene& s = scene();
  write_bytes(s.table, s.table_bytes.data(), s.table_bytes.size());
  write_bytes(s.index, data, size);

  // The checker reads the bytes as they are.
  if (size >= 512) {
    NdxHeader h = ndx_decode_header(data);
    check_tree(h, [&](uint32_t n, uint8_t* page) {
      size_t at = static_cast<size_t>(n) * 512;
      if (at + 512 > size) return false;
      std::memcpy(page, data + at, 512);
      return true;
    }, 40);
  }

  DbfTable* t = nullptr;
  quietly([&] { t = dbf_open(program_engine(), s.table.c_str(), 0); });
  if (t == nullptr) return 0;
  bool opened = false;
  quietly([&] {
    ndx_open(*t, s.index.c_str(), 1);
    opened = true;
  });
  if (opened) {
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
    for (int r = 1; r <= 40; r += 13) {
      quietly([&] {
        dbf_goto(*t, r, 0);
        std::memcpy(dbf_write_record(*t), "K0077", 5);
        dbf_go(*t, 1, 1);
      });
    }
  }
  quietly([&] { dbf_close(t); });
  return 0;
}
