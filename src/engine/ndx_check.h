// The index tree checker: walks every page reachable from the root and reports every problem it
// finds, not only the first. It reads pages through a callback, so it works on a file, on the
// page cache of an open index or on a fuzzer's bytes, and never trusts what it reads.
//
// Invariants of a sound index:
//   1. The header's sizes agree with its key length; the root lies below the next free page.
//   2. Every reachable page lies below the next free page and is reached exactly once.
//   3. A page holds at most keys-per-page keys; the three high bytes of its count are zero.
//   4. All leaves lie at the same depth; leaf entries have child 0 and a record number above 0;
//      non-leaf entries have a child and record number 0.
//   5. Keys ascend within a page and across pages in walking order (equal keys may repeat).
//   6. Each non-leaf key equals the greatest key of its child's subtree.
//   7. Only the root may be an empty leaf.
//   8. When a record count is given, every record 1..count appears exactly once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/file_system.h"
#include "engine/ndx_format.h"

namespace kly::engine {

// Fills `page` (512 bytes) with page n; false when it cannot be read.
using NdxPageSource = std::function<bool(uint32_t n, uint8_t* page)>;

struct NdxEntryRef {
  std::string key;  // key-length bytes
  uint32_t record;
};

struct NdxTreeReport {
  std::vector<std::string> problems;
  std::vector<NdxEntryRef> entries;  // leaf entries in walking order
  int depth = 0;                     // levels from the root to the leaves
  uint32_t pages = 0;                // pages reached
  uint32_t leaf_pages = 0;           // leaves among them
  uint64_t keys = 0;                 // keys in the pages reached, leaves and the levels above
  // How full the pages reached are: their keys against what they could hold (0 to 1).
  double fill(uint16_t keys_per_page) const {
    return pages == 0 || keys_per_page == 0
               ? 0.0
               : static_cast<double>(keys) / (static_cast<double>(pages) * keys_per_page);
  }
  bool ok() const { return problems.empty(); }
};

// record_count < 0 skips invariant 8.
NdxTreeReport check_tree(const NdxHeader& header, const NdxPageSource& read,
                         long record_count = -1);

// check_tree on an index file on disk (header read from its page 0, file size checked too), read
// through the file system given; a file or page that cannot be read is one of the problems.
NdxTreeReport check_tree_file(const std::string& path, long record_count = -1,
                              FileSystem& fs = posix_file_system());

}  // namespace kly::engine
