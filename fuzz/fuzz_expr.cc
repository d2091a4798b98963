// Evaluates arbitrary texts as expressions against a record with fields of every type, with and
// without an end position. Every outcome must be a value or an engine error: never a crash, a
// hang or an access outside the stacks, the string space or the record.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/dbf_table.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/expr_context.h"
#include "engine/expr_parse.h"
#include "engine/expr_strings.h"

namespace {

using namespace kly::engine;

// The table engine of this program.
kly::engine::Engine& program_engine() {
  static kly::engine::Engine engine;
  return engine;
}

FieldDescriptor field(const char* name, char type, int width, int decimals = 0) {
  FieldDescriptor d = {};
  std::memcpy(d.name, name, std::strlen(name));
  d.type = type;
  d.width = static_cast<uint8_t>(width);
  d.decimals = static_cast<uint8_t>(decimals);
  return d;
}

// The fixture table, made once in a folder of its own.
DbfTable* fixture() {
  static DbfTable* table = [] {
    char dir[] = "/tmp/kly_fuzz_expr_XXXXXX";
    if (mkdtemp(dir) == nullptr) std::abort();
    const std::string path = std::string(dir) + "/ALL.DBF";
    FieldDescriptor f[] = {field("FRS", 'C', 64),  field("TURN", 'C', 1), field("SRC", 'C', 2),
                           field("DST", 'C', 2),   field("N", 'N', 6, 2), field("BORN", 'D', 8),
                           field("L", 'L', 1),     field("NOTE", 'M', 10), field("E", 'D', 8)};
    dbf_create(program_engine(), path.c_str(), 9, f);
    DbfTable* t = dbf_open(program_engine(), path.c_str(), 0);
    dbf_append(*t);
    const std::string row = std::string("rnbqkbnrpppppppp                                PPPPPPPPRNBQKBNR") +
                            "W" + "614c" + " -1.50" + "19910315" + "T" + "        42" + "        ";
    if (row.size() != t->record_length - 1u) std::abort();
    std::memcpy(dbf_write_record(*t), row.data(), row.size());
    return t;
  }();
  return table;
}

// The result must lie where results live: the string space, a fixed text, or the table header.
void touch(const Value& v) {
  if (v.type == kValueCharacter) {
    volatile unsigned sum = 0;
    for (uint16_t i = 0; i < v.chars.length; ++i) sum = sum + static_cast<unsigned char>(v.chars.text[i]);
    (void)sum;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DbfTable* t = fixture();
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  for (int with_end = 0; with_end < 2; ++with_end) {
    ErrorFrame frame(program_engine(), 0);
    frame.run([&] {
      const char* end = nullptr;
      const Value* v = expr_eval(program_engine(), text.data(), with_end ? &end : nullptr, t);
      touch(*v);
      if (with_end && (end < text.data() || end > text.data() + size)) std::abort();
      if (program_engine().expr().strings.used() > StringSpace::kSize) std::abort();
    });
  }
  return 0;
}
