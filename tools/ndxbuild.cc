// ndxbuild: makes a new index over an existing table, with an entry for every record.
//
//   ndxbuild TABLE.DBF INDEX.NDX EXPRESSION KEY-LENGTH [N]
//
// N makes a numeric index (8-byte reals). Engine errors are printed as the engine prints them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

int main(int argc, char** argv) {
  if (argc != 5 && !(argc == 6 && std::strcmp(argv[5], "N") == 0)) {
    std::fprintf(stderr, "usage: ndxbuild TABLE.DBF INDEX.NDX EXPRESSION KEY-LENGTH [N]\n");
    return 2;
  }
  try {
    ndx_create(program_engine(), argv[2], argv[3], argc == 6 ? 1 : 0, std::atoi(argv[4]));
    Table t = dbf_open(program_engine(), argv[1], 0);
    int slot = ndx_open(*t, argv[2], 1);
    ndx_add_all(*t, slot);
    std::printf("%u records indexed\n", dbf_record_count(*t));
    dbf_close(t);
  } catch (const EngineError& e) {
    return report_uncaught(e);
  }
  return 0;
}
