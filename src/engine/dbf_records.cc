// The table's record pages, read and written by its record cache, and the scrambled-record
// form: a record whose flag is "+" or "-" has its bytes from the key length of the controlling
// index + 1 on (from 1 without one) combined by exclusive-or with a repeating run of eight values.
#include "engine/dbf_records.h"

#include <cstring>
#include <vector>

#include "engine/dbf_table.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/error_codes.h"
#include "engine/file_io.h"
#include "engine/locks.h"

namespace kly::engine {

namespace {

constexpr uint8_t kScrambleKeys[8] = {0x13, 0x05, 0x1B, 0x0E, 0x02, 0x17, 0x09, 0x1D};

size_t scramble_start(const DbfTable& t) {
  int slot = t.controlling_slot;
  if (t.index_hooks != nullptr && slot >= 0 && slot < kIndexSlots &&
      t.index_slots[slot] != nullptr && t.index_hooks->key_length != nullptr) {
    return static_cast<size_t>(t.index_hooks->key_length(t, slot)) + 1;
  }
  return 1;
}

void apply_keys(uint8_t* record, size_t start, size_t length) {
  for (size_t i = start; i < length; ++i) record[i] ^= kScrambleKeys[(i - start) % 8];
}

// A whole record (flag included) in place: "+"/"-" records become " "/"*" records, and back.
void unscramble_record(const DbfTable& t, uint8_t* record) {
  if (record[0] != '+' && record[0] != '-') return;
  apply_keys(record, scramble_start(t), t.record_length);
  record[0] = record[0] == '+' ? ' ' : '*';
}

void scramble_record(const DbfTable& t, uint8_t* record) {
  apply_keys(record, scramble_start(t), t.record_length);
  record[0] = record[0] == '*' ? '-' : '+';
}

}  // namespace

void dbf_set_scramble(Engine& engine, bool on) {
  engine.scramble = on;
}

uint16_t RecordPages::read_page(uint8_t* buffer, uint32_t n) {
  DbfTable& t = t_;
  if (t.shared()) dbf_refresh_count(t);
  if (n > t.record_count || n == 0) {
    std::memset(buffer, ' ', t.record_length);
  } else {
    // A region held by another program at this moment is read again, up to the retry count.
    for (int attempt = 1;; ++attempt) {
      ErrorFrame busy(*t.engine, kErrLockViolation);
      if (busy.run([&] {
            read_exact_at(t.engine->files(), t.fd, record_offset(t, n), buffer, t.record_length);
          }) == 0) {
        break;
      }
      if (attempt >= t.engine->lock_retries) raise(kErrLockViolation, t.path);
    }
    unscramble_record(t, buffer);
  }
  return record_is_locked(t, n) ? 2 : 1;
}

void RecordPages::write_page(const uint8_t* buffer, uint32_t n) { write_run(buffer, n, 1); }

void RecordPages::write_run(const uint8_t* buffer, uint32_t first, uint32_t count) {
  const DbfTable& t = t_;
  const size_t bytes = static_cast<size_t>(count) * t.record_length;
  // Records the disk holds durably are put into the journal before they are overwritten.
  if (t.journal != nullptr) t.journal->before_writing(first, count);
  if (!t.engine->scramble) {
    write_exact_at(t.engine->files(), t.fd, record_offset(t, first), buffer, bytes);
    if (t.journal != nullptr) t.journal->note(record_offset(t, first), buffer, bytes);
    return;
  }
  std::vector<uint8_t> copy(buffer, buffer + bytes);
  for (uint32_t i = 0; i < count; ++i)
    scramble_record(t, copy.data() + static_cast<size_t>(i) * t.record_length);
  write_exact_at(t.engine->files(), t.fd, record_offset(t, first), copy.data(), copy.size());
  if (t.journal != nullptr) t.journal->note(record_offset(t, first), copy.data(), copy.size());
}

}  // namespace kly::engine
