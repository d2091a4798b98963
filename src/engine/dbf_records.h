// The record reader and writer a table attaches to its record cache. Scrambled records ("+" and
// "-" flags) are turned back into plain ones as they are read, and written scrambled while the
// scramble switch (dbf_set_scramble) is on.
#pragma once

#include <cstdint>

namespace kly::engine {

struct DbfTable;

uint16_t dbf_record_reader(void* owner, uint8_t* buffer, uint32_t n);
void dbf_record_writer(void* owner, const uint8_t* buffer, uint32_t n);
// Writes count adjacent records from first on in one call.
void dbf_record_run_writer(void* owner, const uint8_t* buffer, uint32_t first, uint32_t count);

}  // namespace kly::engine
