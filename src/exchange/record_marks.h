// A mark for each record number of a table, kept as one bit a record in a scratch file behind a
// small cache of its pages (32 pages of 4,096 bytes: a million records without a file access), so
// that memory stays the same however many records there are. Export marks the records whose
// position it has claimed, and skips them without a search when it goes through the table.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "exchange/scratch_file.h"

namespace kly::exchange {

class RecordMarks {
 public:
  RecordMarks();
  void set(uint32_t record);
  bool test(uint32_t record);

 private:
  static constexpr size_t kPageBytes = 4096;
  static constexpr size_t kCachedPages = 32;
  struct Page {
    uint64_t number = UINT64_MAX;  // which page of the file it holds, UINT64_MAX for none
    bool changed = false;
    std::array<unsigned char, kPageBytes> bits{};
  };
  Page& page_of(uint32_t record);

  ScratchFile file_;
  uint64_t file_pages_ = 0;  // pages the file holds; those past it are all clear
  std::vector<Page> cache_;  // page n lives in cache_[n % kCachedPages]
};

}  // namespace kly::exchange
