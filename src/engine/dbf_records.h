// The record reader and writer a table attaches to its record cache, and the scrambled-record
// conversions (exposed for tests and the dump tool).
#pragma once

#include <cstdint>
#include <vector>

namespace kly::engine {

struct DbfTable;

uint16_t dbf_record_reader(void* owner, uint8_t* buffer, uint32_t n);
void dbf_record_writer(void* owner, const uint8_t* buffer, uint32_t n);
// A whole record (flag included) in place: "+"/"-" records become " "/"*" records, and back.
void unscramble_record(const DbfTable& t, uint8_t* record);
void scramble_record(const DbfTable& t, uint8_t* record);

}  // namespace kly::engine
