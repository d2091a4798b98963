// Engine memory: blocks that carry a tag naming their purpose (0 field text, 1 and 3 table work,
// 2 file handles, 8 string space, 21 page cache). Every live block is registered, so a second
// release of a block is recognised and raised as an internal error instead of corrupting the heap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kly::engine {

enum MemTag : int16_t {
  kTagFieldText = 0,
  kTagTable = 1,
  kTagFile = 2,
  kTagTableWork = 3,
  kTagStringSpace = 8,
  kTagPageCache = 21,
};

// Raise 0x1008 when the heap cannot supply the block.
void* mem_alloc(size_t size, int16_t tag);
// Zero-filled count x size bytes; a product over 0xFFFF raises 0x1008.
void* mem_calloc(size_t count, size_t size, int16_t tag);
// Keeps tag and contents; failure raises 0x1009. A null block allocates with tag 0.
void* mem_realloc(void* block, size_t size);
// A block that is not live (already released, or never allocated here) raises 0x1000 with the
// message "Source file xfree, Line 60". A null block is ignored.
void mem_free(void* block);

// The tag of a live block, or -1 when the block is not live.
int16_t mem_tag(const void* block);
// Number of live blocks (for leak checks in tests).
size_t mem_live_blocks();

}  // namespace kly::engine
