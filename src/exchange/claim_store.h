// The positions an export has expanded, and by which stored move: a hash table kept in a scratch
// file, so that the program's memory stays the same however large the notebook (the file holds
// 72-byte slots, about two a position; the file system caches it). Slots are found by
// the position's hash, page by page; the table doubles when three quarters full. A scratch file
// that cannot be made, read or written raises kErrScratch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exchange/scratch_file.h"

namespace kly::exchange {

// What the store knows of a position.
struct Claim {
  uint32_t by = 0;        // record number of the stored move that expands it, 0 for a game's start
  bool has_rows = false;  // whether the notebook holds rows (moves or results) at it
};

class ClaimStore {
 public:
  // expected: about how many positions will be claimed (the table starts large enough for them).
  explicit ClaimStore(uint32_t expected);

  // Claims the position for `claim` unless it is claimed already; true when it was not, else
  // false with the claim it has in `existing` (when not null).
  // REQUIRES: key is 65 characters.
  bool claim(const std::string& key, const Claim& claim, Claim* existing = nullptr);
  // The same in two steps, for a caller that learns what the claim holds only once it knows
  // the position is not claimed: true when it is not (finish_claim must follow before any
  // other call), else false with the claim it has in `existing` (when not null).
  bool begin_claim(const std::string& key, Claim* existing = nullptr);
  void finish_claim(const Claim& claim);
  long size() const { return count_; }

 private:
  static constexpr size_t kSlot = 72;  // 65 key bytes, a used/has-rows byte, 2 spare, 4 for `by`
  // Pages of 8 slots: a search reads one page in most cases, and a small read costs least.
  static constexpr size_t kPage = 576;
  static constexpr size_t kSlotsPerPage = kPage / kSlot;

  // The page the probe is at and the slot of the key in it, or of the first free slot.
  struct Probe {
    uint64_t page = 0;
    size_t slot = 0;
    bool found = false;
  };
  Probe probe(const std::string& key);
  void put(const Probe& p, const char* key, const Claim& claim);
  void grow();

  ScratchFile file_;
  uint64_t pages_ = 0;
  long count_ = 0;
  std::vector<unsigned char> buf_;  // the page last read
  Probe begun_;                     // the free slot begin_claim found
  std::string begun_key_;
};

}  // namespace kly::exchange
