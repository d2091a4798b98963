// Positioning in key order; see ndx_position.h.
#include "engine/ndx_position.h"

#include <cstdlib>
#include <cstring>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/error_codes.h"
#include "engine/ndx_index.h"
#include "engine/ndx_shared.h"

namespace kly::engine {
namespace {

NdxIndex* controlling(DbfTable& t) { return ndx_slot(t, t.controlling_slot); }

// Brings the indexes up to date before the path is used, and sees other programs' changes.
void prepare(DbfTable& t) {
  dbf_flush(t);
  if (t.open_mode != kSingleUser) {
    ndx_refresh_shared(t);
    // A reloaded index has its depth set to -1, so a path saved before the refresh no longer
    // points into the current tree and is dropped.
    t.index_position = t.index_position && controlling(t)->depth >= 0;
  }
}

// The record of the entry at the path, checked.
uint32_t entry_record(NdxIndex& ix) {
  // Record 0 from a path that sits on an entry can only come from a damaged page.
  uint32_t record = ndx_current_record(ix);
  if (record == 0) ndx_damaged(ix);
  return record;
}

}  // namespace

void dbf_set_exact(Engine& engine, bool on) {
  engine.exact = on;
}

uint32_t dbf_go(DbfTable& t, int32_t n, int origin) {
  NdxIndex* ix = controlling(t);
  if (ix == nullptr) return dbf_goto(t, n, origin);
  prepare(t);
  bool on_entry = false;
  switch (origin) {
    case 0:
      // Origin 0 starts on the first entry and counts it as step 1, so n-1 further steps follow: n
      // = 3 moves two entries forward.
      ndx_search(*ix, NdxKey{nullptr, 0, NdxMatch::kAlwaysSmaller});
      on_entry = ndx_on_entry(*ix);
      --n;
      break;
    case 2:
      // The search lands after the last entry; one step back reaches the last one, so n = 0 stays
      // there.
      ndx_search(*ix, NdxKey{nullptr, 0, NdxMatch::kAlwaysGreater});
      on_entry = ndx_step(*ix, -1);
      break;
    case 1:
      // Past the end, current is record count + 1, so the move is rebased on the last entry: n =
      // -1 becomes origin 2 with n = 0, the last entry.
      if (t.status == kPastEnd)
        return dbf_go(t, n + static_cast<int32_t>(t.current - t.record_count), 2);
      // Without a valid path, the current record's entry is found by its key and record number; a
      // record missing from the index raises.
      if (!t.index_position) {
        std::string key = ndx_record_key(*ix, t);
        if (!ndx_find_entry(*ix, reinterpret_cast<const uint8_t*>(key.data()), t.current))
          raise(kErrKeyNotFound, ix->path.c_str());
        t.index_position = true;
      }
      on_entry = ndx_on_entry(*ix);
      break;
    default:
      raise(kErrBadOrigin);
  }

  uint8_t status = kOnRecord;
  if (n < 0) {
    for (; n < 0; ++n) {
      if (!ndx_step(*ix, -1)) break;
      on_entry = true;
    }
    // Steps back ran out before n reached zero: the table goes to the first entry, marked before
    // the start, unless it was already there.
    if (n < 0) {
      if (t.status == kBeforeStart) raise(kErrBeforeStart);
      ndx_search(*ix, NdxKey{nullptr, 0, NdxMatch::kAlwaysSmaller});
      on_entry = ndx_on_entry(*ix);
      status = kBeforeStart;
    }
  } else {
    // Moving forward stops as soon as a step leaves the last entry.
    for (; n > 0 && on_entry; --n) on_entry = ndx_step(*ix, +1);
  }

  uint32_t record;
  if (on_entry) {
    record = entry_record(*ix);
  } else {
    // Past the end after moving forward; moving back off an empty index stays before the start.
    record = t.record_count + 1;
    if (status != kBeforeStart) status = kPastEnd;
  }
  dbf_goto(t, static_cast<int32_t>(record), 0);
  t.status = status;
  t.index_position = true;
  return record;
}

int dbf_seek_bytes(DbfTable& t, const void* key, size_t length) {
  NdxIndex* ix = controlling(t);
  if (ix == nullptr) raise(kErrNoIndex, t.path);
  prepare(t);
  uint8_t number[8] = {};
  NdxKey wanted = ndx_seek_key(*ix, static_cast<const uint8_t*>(key), length);
  // A numeric index compares 8 bytes; shorter input is copied into the zeroed buffer, so a 4-byte
  // key has bytes 4 to 7 zero.
  if (wanted.match == NdxMatch::kNumeric && length < 8) {
    std::memcpy(number, key, length);
    wanted.bytes = number;
  }
  uint32_t record = ndx_search(*ix, wanted);
  if (record != 0) {
    dbf_goto(t, static_cast<int32_t>(record), 0);
    t.found = true;
  } else {
    // Per the header comment, a failed seek leaves the table past its end; a table already there
    // is not moved.
    if (t.status != kPastEnd) dbf_goto(t, 1, 2);
    t.found = false;
  }
  t.index_position = true;
  return t.found ? 1 : 0;
}

int dbf_seek_number(DbfTable& t, double key) {
  uint8_t bytes[8];
  ndx_put_number(bytes, key);
  return dbf_seek_bytes(t, bytes, sizeof bytes);
}

int dbf_seek(DbfTable& t, const char* text) {
  NdxIndex* ix = controlling(t);
  if (ix != nullptr && ix->header.key_type == kNdxNumericKey)
    return dbf_seek_number(t, std::strtod(text, nullptr));
  return dbf_seek_bytes(t, text, std::strlen(text));
}

}  // namespace kly::engine
