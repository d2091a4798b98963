#include "exchange/record_marks.h"

namespace kly::exchange {

RecordMarks::RecordMarks() : cache_(kCachedPages) {}

RecordMarks::Page& RecordMarks::page_of(uint32_t record) {
  const uint64_t number = record / (kPageBytes * 8);
  Page& p = cache_[number % kCachedPages];
  if (p.number == number) return p;
  if (p.changed) {
    file_.write_at(p.number * kPageBytes, p.bits.data(), kPageBytes);
    if (p.number >= file_pages_) file_pages_ = p.number + 1;
  }
  p.number = number;
  p.changed = false;
  // A page never written out lies past the file's end, or in a part of it that reads as zeros.
  if (number < file_pages_) {
    file_.read_at(number * kPageBytes, p.bits.data(), kPageBytes);
  } else {
    p.bits.fill(0);
  }
  return p;
}

void RecordMarks::set(uint32_t record) {
  Page& p = page_of(record);
  const size_t bit = record % (kPageBytes * 8);
  p.bits[bit / 8] = static_cast<unsigned char>(p.bits[bit / 8] | (1u << (bit % 8)));
  p.changed = true;
}

bool RecordMarks::test(uint32_t record) {
  Page& p = page_of(record);
  const size_t bit = record % (kPageBytes * 8);
  return (p.bits[bit / 8] >> (bit % 8)) & 1u;
}

}  // namespace kly::exchange
