// Engine memory: blocks that carry a tag naming their purpose (0 field text, 1 and 3 table work,
// 2 file handles, 8 string space, 21 page cache). Every live block is registered with the engine
// that allocated it, so a second release of a block is recognised and raised as an internal error
// instead of corrupting the heap; blocks still live when their engine ends are released with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>

namespace kly::engine {

class Engine;

enum MemTag : int16_t {
  kTagFieldText = 0,
  kTagTable = 1,
  kTagFile = 2,
  kTagTableWork = 3,
  kTagStringSpace = 8,
  kTagPageCache = 21,
};

// The live blocks of one engine. Its end releases every block still registered.
class BlockRegistry {
 public:
  BlockRegistry() = default;
  ~BlockRegistry();
  BlockRegistry(const BlockRegistry&) = delete;
  BlockRegistry& operator=(const BlockRegistry&) = delete;

  void add(const void* block) { live_.insert(block); }
  bool remove(const void* block) { return live_.erase(block) != 0; }
  bool contains(const void* block) const { return live_.count(block) != 0; }
  size_t size() const { return live_.size(); }

 private:
  std::unordered_set<const void*> live_;
};

// Raise 0x1008 when the heap cannot supply the block.
void* mem_alloc(Engine& engine, size_t size, int16_t tag);
// Zero-filled count x size bytes; a product over 0xFFFF raises 0x1008.
void* mem_calloc(Engine& engine, size_t count, size_t size, int16_t tag);
// Keeps tag and contents; failure raises 0x1009. A null block allocates with tag 0.
void* mem_realloc(Engine& engine, void* block, size_t size);
// A block that is not live in this engine (already released, or never allocated through it)
// raises 0x1000 with the message "Source file xfree, Line 60". A null block is ignored.
void mem_free(Engine& engine, void* block);

// The tag of a block live in this engine, or -1 when it is not.
int16_t mem_tag(const Engine& engine, const void* block);
// Number of the engine's live blocks (for leak checks in tests).
size_t mem_live_blocks(const Engine& engine);

}  // namespace kly::engine
