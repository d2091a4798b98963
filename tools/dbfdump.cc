// dbfdump: prints a dBASE III table readably: the header, every field descriptor and every record
// (deletion flag and each field's text), or an engine error when the file is damaged.
// Usage: dbfdump TABLE.DBF [first [last]]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/dbf_table.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/field_value.h"
#include "engine/table_format.h"

using namespace kly::engine;

// The table engine of this program.
kly::engine::Engine& program_engine() {
  // A function-local static, so dump and main's ErrorFrame use the same engine.
  static kly::engine::Engine engine;
  return engine;
}

namespace {

void dump(const char* path, uint32_t first, uint32_t last) {
  // An engine error raised here or below ends dump, and frame.run in main reports it.
  DbfTable* t = dbf_open(program_engine(), path, 0);
  const uint8_t* h = t->header;
  std::printf("file          %s\n", t->path);
  // The high bit of the version byte marks a table with memo fields.
  std::printf("version       0x%02X%s\n", h[0], (h[0] & 0x80) != 0 ? " (memo)" : "");
  // Byte 1 holds years since 1900, followed by month and day.
  std::printf("last update   %04d-%02d-%02d\n", 1900 + h[1], h[2], h[3]);
  std::printf("records       %u\n", t->record_count);
  std::printf("header length %u\n", t->header_length);
  std::printf("record length %u\n", t->record_length);
  std::printf("fields        %u\n", t->field_count);
  for (int i = 0; i < t->field_count; ++i) {
    const FieldDescriptor& d = field_descriptor(t, i);
    std::printf("  %2d %-10.10s %c %3u.%-2u at %u\n", i, d.name, d.type, d.width, d.decimals,
                field_offset(d));
  }
  // Caps the default UINT32_MAX, or any larger last, at the record count.
  if (last > t->record_count) last = t->record_count;
  // Records count from 1, so a first of 0 prints no records.
  for (uint32_t n = first; n <= last && n >= 1; ++n) {
    dbf_goto(*t, static_cast<int32_t>(n), 0);
    const uint8_t* r = dbf_read_record(*t);
    std::printf("%6u %c", n, dbf_deleted(*t) ? '*' : ' ');
    for (int i = 0; i < t->field_count; ++i) {
      const FieldDescriptor& d = field_descriptor(t, i);
      // Fields are fixed-width and not null-terminated, so exactly d.width bytes are taken from
      // the field's offset.
      std::string text(reinterpret_cast<const char*>(r) + field_offset(d), d.width);
      for (char& c : text) {
        // Bytes outside printable ASCII become '.', so each field keeps its width on the line.
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '.';
      }
      std::printf(" |%s", text.c_str());
    }
    std::printf("|\n");
  }
  dbf_close(t);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: dbfdump TABLE.DBF [first [last]]\n");
    return 2;
  }
  // Text that is not a number converts to 0, which prints no records.
  uint32_t first = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1;
  uint32_t last = argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : UINT32_MAX;
  ErrorFrame frame(program_engine());
  // run returns non-zero when the engine raised an error inside dump; exit code 1 then separates
  // it from the usage error's 2.
  if (frame.run([&] { dump(argv[1], first, last); }) != 0) {
    std::fflush(stdout);
    std::printf("error %u: %s", frame.code(), error_text(frame.code()).c_str());
    if (frame.message() != nullptr) std::printf(" (%s)", frame.message());
    std::printf("\n");
    return 1;
  }
  return 0;
}
