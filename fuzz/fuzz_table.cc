// Fuzzes the table reader with arbitrary bytes as a table file: open it, read every field of the
// first records as values and as a row image, walk back and forth, change and append a record,
// close. Every engine error is caught; a crash, a sanitizer report or a hang is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/dbf_table.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/field_value.h"

using namespace kly::engine;

// The table engine of this program.
kly::engine::Engine& program_engine() {
  static kly::engine::Engine engine;
  return engine;
}

namespace {

const std::string& scratch_path() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/fuzz_table_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    return std::string(tmpl) + "/t.dbf";
  }();
  return path;
}

template <class Fn>
void quietly(Fn&& fn) {
  ErrorFrame frame;
  frame.run(std::forward<Fn>(fn));
}

void exercise(DbfTable* t) {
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
  quietly([&] {
    dbf_append(*t);
    dbf_put_row(t, row.data());
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = scratch_path();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  DbfTable* t = nullptr;
  quietly([&] { t = dbf_open(program_engine(), path.c_str(), 0); });
  if (t == nullptr) return 0;
  quietly([&] { exercise(t); });
  quietly([&] { dbf_close(t); });
  return 0;
}
