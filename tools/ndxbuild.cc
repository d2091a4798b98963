// ndxbuild: makes a new index over an existing table, with an entry for every record.
//
//   ndxbuild [-i] TABLE.DBF INDEX.NDX EXPRESSION KEY-LENGTH [N]
//
// The index is built whole, bottom up from the sorted keys, its pages full (ndx_build.h); with
// -i the keys are inserted one at a time instead, record by record, as the program adds them
// (pages split as they fill). N makes a numeric index (8-byte reals). Engine errors are printed
// as the engine prints them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/dbf_table.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/ndx_index.h"

using namespace kly::engine;

// The table engine of this program.
kly::engine::Engine& program_engine() {
  static kly::engine::Engine engine;
  return engine;
}

namespace {

// Inserts every record's key one at a time, in record order.
void insert_each(DbfTable& t, int slot) {
  NdxIndex& ix = *ndx_slot(t, slot);
  for (uint32_t r = 1; r <= dbf_record_count(t); ++r) {
    dbf_goto(t, static_cast<int32_t>(r), 0);
    const std::string key = ndx_record_key(ix, t);
    const auto* bytes = reinterpret_cast<const uint8_t*>(key.data());
    if (!ndx_find_entry(ix, bytes, r)) ndx_insert(ix, bytes, r);
  }
  ix.depth = -1;
  t.index_position = false;
}

}  // namespace

int main(int argc, char** argv) {
  const bool one_at_a_time = argc > 1 && std::strcmp(argv[1], "-i") == 0;
  if (one_at_a_time) {
    --argc;
    ++argv;
  }
  if (argc != 5 && !(argc == 6 && std::strcmp(argv[5], "N") == 0)) {
    std::fprintf(stderr, "usage: ndxbuild [-i] TABLE.DBF INDEX.NDX EXPRESSION KEY-LENGTH [N]\n");
    return 2;
  }
  try {
    ndx_create(program_engine(), argv[2], argv[3], argc == 6 ? 1 : 0, std::atoi(argv[4]));
    Table t = dbf_open(program_engine(), argv[1], 0);
    int slot = ndx_open(*t, argv[2], 1);
    if (one_at_a_time) {
      insert_each(*t, slot);
    } else {
      ndx_add_all(*t, slot);
    }
    std::printf("%u records indexed\n", dbf_record_count(*t));
    dbf_close(t);
  } catch (const EngineError& e) {
    return report_uncaught(e);
  }
  return 0;
}
