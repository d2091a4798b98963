// Building an index whole; see ndx_build.h.
//
// Layout of a level of E entries (keys in the leaves, children above) with at most `cap` a page:
// ceil(E / cap) pages, each full but the last, which holds the rest. A non-leaf page needs two
// children (one key and the trailing pointer); when the last would hold one, the page before it
// gives it one. A leaf holds at least one key whatever its place, since E > 0.
//
//   keys (sorted)   k1 k2 k3 k4 k5 k6 | k7 ... k12 | k13          leaves, 6 keys a page
//   level above     [k6 k12 | trailing -> leaf 3]                  the root
#include "engine/ndx_build.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/error_codes.h"
#include "engine/ndx_index.h"

namespace kly::engine {
namespace {

// A page written by the build: its number and the position (in the sorted order) of the
// greatest key of its subtree, which the level above takes as its key.
struct BuiltPage {
  uint32_t page;
  uint64_t greatest;
};

uint64_t pages_for(uint64_t entries, int cap) {
  return (entries + static_cast<uint64_t>(cap) - 1) / static_cast<uint64_t>(cap);
}

// Entries of page i of a level of `entries` entries laid over `pages` pages of at most cap,
// the last page holding at least `least` (see the layout above).
int share(uint64_t entries, uint64_t pages, uint64_t i, int cap, int least) {
  const uint64_t full = static_cast<uint64_t>(cap);
  const uint64_t last = entries - (pages - 1) * full;
  if (i + 1 < pages) {
    if (i + 2 == pages && last < static_cast<uint64_t>(least))
      return cap - (least - static_cast<int>(last));
    return cap;
  }
  return std::max(static_cast<int>(last), pages > 1 ? least : 1);
}

// Writes the page in buf as page n of the index (n below the next free page).
void put_page(NdxIndex& ix, uint32_t n, const uint8_t* buf) {
  std::memcpy(cache_write_page(ix.file, n), buf, kNdxPageSize);
}

// Takes the next free page for buf: its cache buffer is written before the page counts as in
// use, so nothing is read for it.
uint32_t append_page(NdxIndex& ix, const uint8_t* buf) {
  const uint32_t n = ix.header.next_free;
  if (n >= 0xFFFFFFFFu / kNdxPageSize) ndx_damaged(ix);
  put_page(ix, n, buf);
  ix.header.next_free = n + 1;
  ix.header_changed = true;
  return n;
}

// The build over entries given by key_of(i) and record_of(i), i from 0 to count - 1, in order.
template <class KeyOf, class RecordOf>
void fill(NdxIndex& ix, uint64_t count, KeyOf key_of, RecordOf record_of) {
  if (count == 0) return;
  const int kpp = ix.header.keys_per_page;
  const size_t key_length = ix.header.key_length;
  const uint32_t first_page = ix.header.root;  // the empty root leaf takes the first leaf
  uint8_t buf[kNdxPageBuffer];
  NdxPage page{buf, ix.header.entry_size};

  std::vector<BuiltPage> level;
  const uint64_t leaves = pages_for(count, kpp);
  level.reserve(static_cast<size_t>(leaves));
  uint64_t at = 0;
  for (uint64_t i = 0; i < leaves; ++i) {
    const int n = share(count, leaves, i, kpp, 1);
    std::memset(buf, 0, sizeof buf);
    for (int j = 0; j < n; ++j) {
      uint8_t* e = page.entry(j);
      ndx_put32(e + 4, record_of(at + static_cast<uint64_t>(j)));
      std::memcpy(e + 8, key_of(at + static_cast<uint64_t>(j)), key_length);
    }
    page.set_key_count(static_cast<uint32_t>(n));
    uint32_t number = first_page;
    if (i == 0) {
      put_page(ix, first_page, buf);
    } else {
      number = append_page(ix, buf);
    }
    at += static_cast<uint64_t>(n);
    level.push_back({number, at - 1});
  }

  while (level.size() > 1) {
    const uint64_t children = level.size();
    const uint64_t pages = pages_for(children, kpp + 1);
    std::vector<BuiltPage> above;
    above.reserve(static_cast<size_t>(pages));
    at = 0;
    for (uint64_t i = 0; i < pages; ++i) {
      const int n = share(children, pages, i, kpp + 1, 2);
      std::memset(buf, 0, sizeof buf);
      for (int j = 0; j < n; ++j) {
        const BuiltPage& child = level[static_cast<size_t>(at) + static_cast<size_t>(j)];
        uint8_t* e = page.entry(j);
        ndx_put32(e, child.page);
        if (j + 1 < n) std::memcpy(e + 8, key_of(child.greatest), key_length);
      }
      page.set_key_count(static_cast<uint32_t>(n - 1));
      at += static_cast<uint64_t>(n);
      above.push_back({append_page(ix, buf), level[static_cast<size_t>(at) - 1].greatest});
    }
    level.swap(above);
  }
  ix.header.root = level.front().page;
  ix.header_changed = true;
  ix.depth = -1;
}

}  // namespace

bool ndx_is_empty(NdxIndex& ix) {
  uint8_t buf[kNdxPageBuffer];
  ndx_load_page(ix, ix.header.root, buf);
  const NdxPage page{buf, ix.header.entry_size};
  return page.key_count() == 0 && page.is_leaf();
}

void ndx_fill_sorted(NdxIndex& ix, const uint8_t* keys, const uint32_t* records, size_t count) {
  const size_t key_length = ix.header.key_length;
  fill(
      ix, count, [&](uint64_t i) { return keys + static_cast<size_t>(i) * key_length; },
      [&](uint64_t i) { return records[i]; });
}

void ndx_build(DbfTable& t, int slot) {
  NdxIndex* ix = ndx_slot(t, slot);
  if (ix == nullptr) raise(kErrNoIndex, t.path);
  dbf_flush(t);
  const uint32_t count = t.record_count;
  const size_t key_length = ix->header.key_length;
  // Every key first, one after the other: a key that cannot be computed stops the build before
  // any page is written.
  std::vector<uint8_t> keys(static_cast<size_t>(count) * key_length);
  for (uint32_t r = 1; r <= count; ++r) {
    dbf_goto(t, static_cast<int32_t>(r), 0);
    const std::string key = ndx_record_key(*ix, t);
    std::memcpy(keys.data() + static_cast<size_t>(r - 1) * key_length, key.data(), key_length);
  }
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  const uint8_t* base = keys.data();
  const uint16_t key_type = ix->header.key_type;
  const int length = static_cast<int>(key_length);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const int c = ndx_compare_stored(base + static_cast<size_t>(a) * key_length,
                                     base + static_cast<size_t>(b) * key_length, length, key_type);
    return c != 0 ? c < 0 : a < b;
  });
  fill(
      *ix, count,
      [&](uint64_t i) { return base + static_cast<size_t>(order[static_cast<size_t>(i)]) * key_length; },
      [&](uint64_t i) { return order[static_cast<size_t>(i)] + 1; });
  t.index_position = false;
  dbf_goto(t, 1, 0);
}

std::vector<uint32_t> ndx_built_level_pages(uint64_t count, int keys_per_page) {
  std::vector<uint32_t> out;
  uint64_t pages = count == 0 ? 1 : pages_for(count, keys_per_page);
  out.push_back(static_cast<uint32_t>(pages));
  while (pages > 1) {
    pages = pages_for(pages, keys_per_page + 1);
    out.push_back(static_cast<uint32_t>(pages));
  }
  return out;
}

}  // namespace kly::engine
