// Building an index whole, bottom up: every record's key is computed and the keys are sorted
// (equal keys in record order, the order inserting them one by one from the first record gives),
// then written into full leaf pages from page 1 on, and each level above is made from the
// greatest keys of the pages below it, until one page holds them all: the root. Every page is as
// full as the format allows (keys-per-page keys, a non-leaf page one child more), save the last
// of each level, which holds the rest; a last non-leaf page that would be left with a single
// child takes one from the page before it, so every non-leaf page holds at least one key. The
// tree is a sound index by every rule of the format (ndx_check.h); inserting and deleting keys
// afterwards works on it as on any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/dbf_table.h"
#include "engine/ndx_tree.h"

namespace kly::engine {

// True when the index holds no key: its root is an empty leaf.
bool ndx_is_empty(NdxIndex& ix);

// Fills the empty index with the given entries, which must be in the index's order: `keys` holds
// `count` keys of key-length bytes one after the other, `records` their record numbers. Pages go
// through the index's page cache, leaves first (page 1 and on), then each level above; the
// header copy takes the new root and page count.
// REQUIRES: ndx_is_empty(ix); the entries sorted by key (and by record among equal keys).
void ndx_fill_sorted(NdxIndex& ix, const uint8_t* keys, const uint32_t* records, size_t count);

// Fills the empty index in slot with an entry for every record of the table, pages full, and
// leaves the table on record 1. A key that cannot be computed raises its error (0x4002), and the
// index is left empty then.
// REQUIRES: the index in slot is empty (ndx_is_empty); single-user mode.
void ndx_build(DbfTable& t, int slot);

// Pages per level of a tree of `count` keys built whole with `keys_per_page` keys a page, from
// the leaves up to the root (one page). No keys: one empty leaf.
std::vector<uint32_t> ndx_built_level_pages(uint64_t count, int keys_per_page);

}  // namespace kly::engine
