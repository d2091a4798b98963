// Keys per second of the moves index key "FRS+TURN+SRC+DST" computed by the expression parser
// (parsed afresh for every key, as the index layer does), against the same 69-byte key built by
// plain concatenation of the four field texts of the record, in the same run: the two sides
// alternate in batches, each rate the median (with minimum and maximum) of CPU and wall time.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_stats.h"
#include "engine/dbf_table.h"
#include "engine/engine.h"
#include "engine/expr_parse.h"
#include "engine/field_value.h"

// The table engine of this program.
kly::engine::Engine& program_engine() {
  static kly::engine::Engine engine;
  return engine;
}

namespace {

using kly::engine::FieldDescriptor;

FieldDescriptor field(const char* name, int width) {
  FieldDescriptor d = {};
  std::memcpy(d.name, name, std::strlen(name));
  d.type = 'C';
  d.width = static_cast<uint8_t>(width);
  return d;
}

constexpr int kBatch = 200000;

// Times one batch of calls.
template <class Fn>
kly::bench::Sample batch(Fn&& fn) {
  return kly::bench::measure([&] {
    for (int i = 0; i < kBatch; ++i) fn();
  });
}

}  // namespace

int main() {
  using namespace kly::engine;
  char dir_template[] = "/tmp/kly_bench_expr_XXXXXX";
  if (mkdtemp(dir_template) == nullptr) return 1;
  const std::string dir = dir_template;
  const std::string path = dir + "/MOVES.DBF";

  FieldDescriptor fields[] = {field("FRS", 64), field("TURN", 1),  field("SRC", 2),
                              field("DST", 2),  field("DN", 10),   field("AN", 6),
                              field("PM", 1),   field("PC", 1),    field("FLAG", 5),
                              field("NOTENUM", 5)};
  dbf_create(program_engine(), path.c_str(), 10, fields);
  DbfTable* t = dbf_open(program_engine(), path.c_str(), 0);
  dbf_append(*t);
  const std::string row = std::string("rnbqkbnrpppppppp                                PPPPPPPPRNBQKBNR") +
                          "W" + "614c" + "N-KB3     " + "Nf3   " + "N" + " " + "00000" + "00000";
  std::memcpy(dbf_write_record(*t), row.data(), row.size());
  dbf_commit(*t);

  unsigned long checksum = 0;
  auto expr_key = [&] {
    const Value* v = expr_eval(program_engine(), "FRS+TURN+SRC+DST", nullptr, t);
    checksum += static_cast<unsigned char>(v->chars.text[v->chars.length - 1]) + v->chars.length;
  };

  // The four fields' places in the record, found once.
  const char* names[] = {"FRS", "TURN", "SRC", "DST"};
  uint16_t offset[4];
  uint8_t width[4];
  for (int i = 0; i < 4; ++i) {
    const FieldDescriptor& d = field_descriptor(t, field_index(t, names[i]));
    offset[i] = field_offset(d);
    width[i] = d.width;
  }
  char key[128];
  auto concat_key = [&] {
    const uint8_t* record = dbf_read_record(*t);
    size_t n = 0;
    for (int i = 0; i < 4; ++i) {
      std::memcpy(key + n, record + offset[i], width[i]);
      n += width[i];
    }
    key[n] = '\0';
    checksum += static_cast<unsigned char>(key[n - 1]) + n;
  };
  kly::bench::Figure expr_fig, concat_fig;
  for (int rep = 0; rep < std::max(kly::bench::repetitions(), 5); ++rep) {
    expr_fig.add(batch(expr_key));
    concat_fig.add(batch(concat_key));
  }

  dbf_close(t);
  std::filesystem::remove_all(dir);
  kly::bench::print_rate("expr_key", expr_fig, kBatch, "keys/s");
  kly::bench::print_rate("concat_key", concat_fig, kBatch, "keys/s");
  kly::bench::print_rate_ratio("expr_key_vs_concat", expr_fig, kBatch, concat_fig, kBatch);
  std::fprintf(stderr, "checksum %lu\n", checksum);
  return 0;
}
