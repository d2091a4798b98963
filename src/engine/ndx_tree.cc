// The index B-tree; see ndx_tree.h.
//
// A page is loaded into a working buffer of kNdxPageBuffer bytes and stored back as its first 512
// bytes: a full non-leaf page keeps its trailing entry's child number at bytes 484..487 of a
// 69-byte-key page, and the rest of that entry (unused) falls past the page end.
//
// The path holds one level per page from the root (level 0) to a leaf (level ix.depth). Stepping
// is monotone along the path, so it always ends; searching descends at most kNdxMaxDepth levels;
// runs along equal keys are bounded by the number of entries the pages in use can hold.
#include "engine/ndx_tree.h"

#include <cstring>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/error_codes.h"

namespace kly::engine {
namespace {

NdxPage view(const NdxIndex& ix, uint8_t* buf) { return NdxPage{buf, ix.header.entry_size}; }

NdxKey stored_key(const NdxIndex& ix, const uint8_t* key) {
  return NdxKey{key, ix.header.key_length,
                ix.header.key_type == kNdxNumericKey ? NdxMatch::kNumeric : NdxMatch::kFull};
}

// Takes the next free page for a page about to be written: its cache buffer is cleared before the
// page counts as in use, so nothing is read for it.
uint32_t new_page(NdxIndex& ix) {
  uint32_t n = ix.header.next_free;
  if (n == 0xFFFFFFFFu / kNdxPageSize) ndx_damaged(ix);
  std::memset(cache_write_page(ix.file, n), 0, kNdxPageSize);
  ix.header.next_free = n + 1;
  ix.header_changed = true;
  return n;
}

// Clears the bytes after the page's last entry (kept tidy so that files are reproducible).
void clear_tail(NdxPage& page) {
  uint8_t* end = page.entry(page.entry_count());
  uint8_t* limit = page.data + kNdxPageBuffer;
  if (end < limit) std::memset(end, 0, static_cast<size_t>(limit - end));
}

// Writes `key` as the greatest key of the page at `level` into the parent entry leading to it,
// going further up while that entry is a trailing one.
void carry_greatest_key(NdxIndex& ix, int level, const uint8_t* key) {
  for (int lv = level - 1; lv >= 0; --lv) {
    const NdxLevel& parent = ix.levels[lv];
    if (parent.pos + 1 < parent.count) {
      uint8_t buf[kNdxPageBuffer];
      ndx_load_page(ix, parent.page, buf);
      NdxPage page = view(ix, buf);
      if (parent.pos >= page.key_count()) ndx_damaged(ix);
      std::memcpy(page.entry(parent.pos) + 8, key, ix.header.key_length);
      ndx_store_page(ix, parent.page, buf);
      return;
    }
  }
}

void insert_at(NdxIndex& ix, int level, const uint8_t* entry);

// Splits the full page at `level` and inserts `entry` into the proper half.
void split_and_insert(NdxIndex& ix, int level, uint8_t* pbuf, const uint8_t* entry) {
  const int es = ix.header.entry_size;
  const NdxLevel at = ix.levels[level];
  NdxPage p = view(ix, pbuf);
  const bool leaf = p.is_leaf();
  const int entries = p.entry_count();
  const int half = entries / 2;  // entries has reached the limit: keys per page (+1 non-leaf)

  uint32_t n_page = new_page(ix);
  uint8_t nbuf[kNdxPageBuffer] = {};
  NdxPage n = view(ix, nbuf);
  std::memcpy(n.entry(0), p.entry(0), static_cast<size_t>(half * es));
  n.set_key_count(static_cast<uint32_t>(leaf ? half : half - 1));
  uint8_t separator[kNdxMaxEntrySize] = {};
  ndx_put32(separator, n_page);
  std::memcpy(separator + 8, n.key(half - 1), ix.header.key_length);

  std::memmove(p.entry(0), p.entry(half), static_cast<size_t>((entries - half) * es));
  p.set_key_count(p.key_count() - static_cast<uint32_t>(half));
  clear_tail(p);
  clear_tail(n);

  // The new entry goes where it belongs among the halves.
  NdxPage& target = at.pos >= half ? p : n;
  int pos = at.pos >= half ? at.pos - half : at.pos;
  int count = target.entry_count();
  std::memmove(target.entry(pos + 1), target.entry(pos), static_cast<size_t>((count - pos) * es));
  std::memcpy(target.entry(pos), entry, static_cast<size_t>(es));
  target.set_key_count(target.key_count() + 1);

  ndx_store_page(ix, n_page, nbuf);
  ndx_store_page(ix, at.page, pbuf);

  if (level > 0) {
    insert_at(ix, level - 1, separator);
  } else {
    uint32_t r_page = new_page(ix);
    uint8_t rbuf[kNdxPageBuffer] = {};
    NdxPage r = view(ix, rbuf);
    std::memcpy(r.entry(0), separator, static_cast<size_t>(es));
    ndx_put32(r.entry(1), at.page);
    r.set_key_count(1);
    ndx_store_page(ix, r_page, rbuf);
    ix.header.root = r_page;
    ix.header_changed = true;
  }
}

void insert_at(NdxIndex& ix, int level, const uint8_t* entry) {
  const int es = ix.header.entry_size;
  const NdxLevel at = ix.levels[level];
  uint8_t buf[kNdxPageBuffer];
  ndx_load_page(ix, at.page, buf);
  NdxPage page = view(ix, buf);
  const bool leaf = page.is_leaf();
  if (leaf != (level == ix.depth) && !(leaf && page.key_count() == 0 && level == 0))
    ndx_damaged(ix);
  const int entries = page.entry_count();
  if (at.pos > entries) ndx_damaged(ix);
  const int limit = ix.header.keys_per_page + (leaf ? 0 : 1);
  if (entries >= limit) {
    split_and_insert(ix, level, buf, entry);
    return;
  }
  std::memmove(page.entry(at.pos + 1), page.entry(at.pos),
               static_cast<size_t>((entries - at.pos) * es));
  std::memcpy(page.entry(at.pos), entry, static_cast<size_t>(es));
  page.set_key_count(page.key_count() + 1);
  ndx_store_page(ix, at.page, buf);
}

void delete_at(NdxIndex& ix, int level) {
  const int es = ix.header.entry_size;
  const NdxLevel at = ix.levels[level];
  uint8_t buf[kNdxPageBuffer];
  ndx_load_page(ix, at.page, buf);
  NdxPage page = view(ix, buf);
  const int entries = page.entry_count();
  const int p = at.pos;
  if (p >= entries) ndx_damaged(ix);

  if (entries == 1) {
    if (level > 0) {  // the page empties: unlink it from its parent, leave it unused
      delete_at(ix, level - 1);
      return;
    }
    // The root loses its last entry. A non-leaf root that points to a single emptied child
    // becomes an empty leaf again, so the index stays valid and takes new keys.
    std::memset(buf, 0, sizeof buf);
    ndx_store_page(ix, at.page, buf);
    return;
  }
  if (p == entries - 1) {
    if (level > 0) carry_greatest_key(ix, level, page.key(p - 1));
  } else {
    std::memmove(page.entry(p), page.entry(p + 1), static_cast<size_t>((entries - p - 1) * es));
  }
  page.set_key_count(page.key_count() - 1);
  clear_tail(page);
  ndx_store_page(ix, at.page, buf);
}

}  // namespace

void ndx_damaged(const NdxIndex& ix) { raise(kErrBadIndex, ix.path.c_str()); }

NdxKey ndx_seek_key(const NdxIndex& ix, const uint8_t* bytes, size_t length) {
  if (ix.header.key_type == kNdxNumericKey) return NdxKey{bytes, 8, NdxMatch::kNumeric};
  return NdxKey{bytes, length, ix.engine->exact ? NdxMatch::kFull : NdxMatch::kPrefix};
}

void ndx_load_page(NdxIndex& ix, uint32_t n, uint8_t* buf) {
  if (n == 0 || n >= ix.header.next_free) ndx_damaged(ix);
  std::memcpy(buf, cache_read_page(ix.file, n), kNdxPageSize);
  std::memset(buf + kNdxPageSize, 0, kNdxPageBuffer - kNdxPageSize);
  if (ndx_get32(buf) > ix.header.keys_per_page) ndx_damaged(ix);
}

void ndx_store_page(NdxIndex& ix, uint32_t n, const uint8_t* buf) {
  if (n == 0 || n >= ix.header.next_free) ndx_damaged(ix);
  std::memcpy(cache_write_page(ix.file, n), buf, kNdxPageSize);
}

uint32_t ndx_search(NdxIndex& ix, const NdxKey& key) {
  ix.depth = -1;
  uint32_t n = ix.header.root;
  uint8_t buf[kNdxPageBuffer];
  for (int level = 0; level < kNdxMaxDepth; ++level) {
    ndx_load_page(ix, n, buf);
    NdxPage page = view(ix, buf);
    const int keys = static_cast<int>(page.key_count());
    const bool leaf = page.is_leaf();
    int pos = 0;
    int c = 1;
    while (pos < keys && (c = ndx_compare(key, page.key(pos), ix.header.key_length)) > 0) ++pos;
    ix.levels[level] = NdxLevel{n, static_cast<uint8_t>(pos),
                                static_cast<uint8_t>(keys + (leaf ? 0 : 1))};
    if (leaf) {
      ix.depth = level;
      return pos < keys && c == 0 ? page.record(pos) : 0;
    }
    n = page.child(pos);
  }
  ndx_damaged(ix);
}

bool ndx_step(NdxIndex& ix, int direction, int level) {
  if (ix.depth < 0) ndx_damaged(ix);
  if (level < 0) level = ix.depth;
  NdxLevel& at = ix.levels[level];
  int pos = at.pos + direction;
  if (pos >= 0 && pos < at.count) {
    at.pos = static_cast<uint8_t>(pos);
    return true;
  }
  if (level == 0 || !ndx_step(ix, direction, level - 1)) return false;

  uint8_t buf[kNdxPageBuffer];
  const NdxLevel& parent = ix.levels[level - 1];
  ndx_load_page(ix, parent.page, buf);
  uint32_t child = view(ix, buf).child(parent.pos);
  ndx_load_page(ix, child, buf);
  NdxPage page = view(ix, buf);
  const bool leaf = page.is_leaf();
  const int count = page.entry_count();
  if (leaf != (level == ix.depth) || count == 0) ndx_damaged(ix);
  at = NdxLevel{child, static_cast<uint8_t>(direction > 0 ? 0 : count - 1),
                static_cast<uint8_t>(count)};
  return true;
}

bool ndx_on_entry(NdxIndex& ix) {
  return ix.depth >= 0 && ix.levels[ix.depth].pos < ix.levels[ix.depth].count;
}

uint32_t ndx_current_record(NdxIndex& ix) {
  if (!ndx_on_entry(ix)) ndx_damaged(ix);
  uint8_t buf[kNdxPageBuffer];
  ndx_load_page(ix, ix.levels[ix.depth].page, buf);
  return view(ix, buf).record(ix.levels[ix.depth].pos);
}

std::string ndx_current_key(NdxIndex& ix) {
  if (!ndx_on_entry(ix)) ndx_damaged(ix);
  uint8_t buf[kNdxPageBuffer];
  ndx_load_page(ix, ix.levels[ix.depth].page, buf);
  const uint8_t* key = view(ix, buf).key(ix.levels[ix.depth].pos);
  return std::string(reinterpret_cast<const char*>(key), ix.header.key_length);
}

bool ndx_find_entry(NdxIndex& ix, const uint8_t* key, uint32_t record) {
  NdxKey wanted = stored_key(ix, key);
  if (ndx_search(ix, wanted) == 0) return false;
  // A sound tree holds fewer entries than its pages can; more steps mean a damaged one.
  uint64_t budget = static_cast<uint64_t>(ix.header.next_free) * ix.header.keys_per_page + 1;
  uint8_t buf[kNdxPageBuffer];
  for (;;) {
    const NdxLevel& leaf = ix.levels[ix.depth];
    ndx_load_page(ix, leaf.page, buf);
    NdxPage page = view(ix, buf);
    if (leaf.pos >= page.key_count()) ndx_damaged(ix);
    if (ndx_compare(wanted, page.key(leaf.pos), ix.header.key_length) != 0) return false;
    if (page.record(leaf.pos) == record) return true;
    if (--budget == 0) ndx_damaged(ix);
    if (!ndx_step(ix, +1)) {
      // The equal keys run to the end of the index: a new one goes after the last entry.
      ix.levels[ix.depth].pos = static_cast<uint8_t>(ix.levels[ix.depth].count);
      return false;
    }
  }
}

void ndx_insert(NdxIndex& ix, const uint8_t* key, uint32_t record) {
  if (ix.depth < 0) ndx_damaged(ix);
  uint8_t entry[kNdxMaxEntrySize] = {};
  ndx_put32(entry + 4, record);
  std::memcpy(entry + 8, key, ix.header.key_length);
  insert_at(ix, ix.depth, entry);
  ix.depth = -1;
}

void ndx_delete(NdxIndex& ix) {
  if (!ndx_on_entry(ix)) ndx_damaged(ix);
  delete_at(ix, ix.depth);
  ix.depth = -1;
}

}  // namespace kly::engine
