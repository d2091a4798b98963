// The record pages a table's record cache reads and writes. Scrambled records ("+" and "-"
// flags) are turned back into plain ones as they are read, and written scrambled while the
// scramble switch (dbf_set_scramble) is on.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/page_cache.h"

namespace kly::engine {

struct DbfTable;

// One per table, a member of it: page n is record n, its deletion flag first.
class RecordPages final : public PageSource {
 public:
  explicit RecordPages(DbfTable& table) : t_(table) {}
  uint16_t read_page(uint8_t* buffer, uint32_t n) override;
  void write_page(const uint8_t* buffer, uint32_t n) override;
  // Writes count adjacent records from first on in one call.
  void write_run(const uint8_t* buffer, uint32_t first, uint32_t count) override;

 private:
  DbfTable& t_;
};

}  // namespace kly::engine
