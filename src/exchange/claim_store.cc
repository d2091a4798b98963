/*
 * Keeps a hash table of position claims in a scratch file made of 576-byte pages, each holding 8
 * slots of 72 bytes. probe hashes the 65-byte key, reads that page and moves on page by page until
 * it finds the key or a free slot, leaving the last page read in buf_. begin_claim grows the table
 * first when needed, then remembers the free slot for finish_claim, which writes it. grow rehashes
 * every used slot into a file twice the size.
 */
#include "exchange/claim_store.h"

#include <cstring>
#include <functional>
#include <string_view>

namespace kly::exchange {

namespace {

constexpr unsigned char kUsed = 1, kHasRows = 2;
constexpr size_t kFlagsAt = 65, kByAt = 68;

// For 100 positions at 8 slots a page: (200 + 7) / 8 = 25 pages.
uint64_t pages_for(uint64_t positions, size_t per_page) {
  // Room for the positions at a load of one half, and never fewer than 16 pages.
  const uint64_t pages = (2 * positions + per_page - 1) / per_page;
  return pages < 16 ? 16 : pages;
}

}  // namespace

ClaimStore::ClaimStore(uint32_t expected) : buf_(kPage) {
  pages_ = pages_for(expected, kSlotsPerPage);
  file_.resize(pages_ * kPage);
}

ClaimStore::Probe ClaimStore::probe(const std::string& key) {
  // Only the first 65 bytes are hashed and compared, so the key must hold at least 65.
  const size_t hash = std::hash<std::string_view>{}(std::string_view(key.data(), 65));
  Probe p;
  p.page = hash % pages_;
  // The table is never full (it grows at three quarters), so a free slot ends every search.
  for (;;) {
    file_.read_at(p.page * kPage, buf_.data(), kPage);
    for (p.slot = 0; p.slot < kSlotsPerPage; ++p.slot) {
      const unsigned char* s = buf_.data() + p.slot * kSlot;
      // No slot is ever freed, so a key never lies past a free slot on its search path.
      if ((s[kFlagsAt] & kUsed) == 0) return p;
      if (std::memcmp(s, key.data(), 65) == 0) {
        p.found = true;
        return p;
      }
    }
    p.page = (p.page + 1) % pages_;
  }
}

void ClaimStore::put(const Probe& p, const char* key, const Claim& claim) {
  unsigned char slot[kSlot] = {};
  std::memcpy(slot, key, 65);
  // Slot layout: key in bytes 0-64, flags at 65, two spare bytes, then `by` at 68-71.
  slot[kFlagsAt] = static_cast<unsigned char>(kUsed | (claim.has_rows ? kHasRows : 0));
  std::memcpy(slot + kByAt, &claim.by, sizeof claim.by);
  file_.write_at(p.page * kPage + p.slot * kSlot, slot, kSlot);
  // Keeps buf_ equal to the page just written.
  std::memcpy(buf_.data() + p.slot * kSlot, slot, kSlot);
}

bool ClaimStore::claim(const std::string& key, const Claim& claim, Claim* existing) {
  if (!begin_claim(key, existing)) return false;
  finish_claim(claim);
  return true;
}

bool ClaimStore::begin_claim(const std::string& key, Claim* existing) {
  // Grows before probing, so the slot remembered below belongs to the final layout. With 16 pages
  // (128 slots), the test holds once count_ reaches 96, so the 97th claim doubles the table first.
  if (static_cast<uint64_t>(count_ + 1) * 4 > pages_ * kSlotsPerPage * 3) grow();
  const Probe p = probe(key);
  if (p.found) {
    if (existing != nullptr) {
      const unsigned char* s = buf_.data() + p.slot * kSlot;
      existing->has_rows = (s[kFlagsAt] & kHasRows) != 0;
      std::memcpy(&existing->by, s + kByAt, sizeof existing->by);
    }
    return false;
  }
  // finish_claim writes exactly this slot, so a grow or another claim in between would leave it
  // stale.
  begun_ = p;
  begun_key_ = key;
  return true;
}

void ClaimStore::finish_claim(const Claim& claim) {
  put(begun_, begun_key_.data(), claim);
  ++count_;
}

void ClaimStore::grow() {
  // Every slot of the old file into a new one twice the size, page by page.
  ScratchFile old = std::move(file_);
  const uint64_t old_pages = pages_;
  file_ = ScratchFile();
  pages_ = old_pages * 2;
  file_.resize(pages_ * kPage);
  std::vector<unsigned char> page(kPage);
  for (uint64_t n = 0; n < old_pages; ++n) {
    old.read_at(n * kPage, page.data(), kPage);
    for (size_t slot = 0; slot < kSlotsPerPage; ++slot) {
      const unsigned char* s = page.data() + slot * kSlot;
      if ((s[kFlagsAt] & kUsed) == 0) continue;
      const std::string key(reinterpret_cast<const char*>(s), 65);
      // Keys are distinct, so each probe here ends at a free slot.
      const Probe p = probe(key);
      Claim c;
      c.has_rows = (s[kFlagsAt] & kHasRows) != 0;
      std::memcpy(&c.by, s + kByAt, sizeof c.by);
      put(p, key.data(), c);
    }
  }
}

}  // namespace kly::exchange
