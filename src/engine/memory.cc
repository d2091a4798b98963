// Tagged engine blocks. Each block is allocated with a small header holding its tag and size, and
// its address is registered while it lives, so a release of a block that is not live is caught
// before it reaches the C library.
#include "engine/memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/error_codes.h"

namespace kly::engine {

namespace {

struct alignas(16) BlockHeader {
  int16_t tag;
  size_t size;
};

BlockHeader* header_of(const void* block) {
  return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(block))) - 1;
}

// No engine structure comes near this; larger requests are refused before they reach the heap.
// (On a 32-bit build no request can reach it.)
constexpr uint64_t kLargestBlock = uint64_t{1} << 32;
bool too_large(size_t size) { return static_cast<uint64_t>(size) > kLargestBlock; }

}  // namespace

BlockRegistry::~BlockRegistry() {
  for (const void* block : live_) std::free(header_of(block));
}

void* mem_alloc(Engine& engine, size_t size, int16_t tag) {
  if (too_large(size)) raise(kErrNoMemory);
  auto* h = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (h == nullptr) raise(kErrNoMemory);
  h->tag = tag;
  h->size = size;
  void* block = h + 1;
  engine.blocks().add(block);
  return block;
}

void* mem_calloc(Engine& engine, size_t count, size_t size, int16_t tag) {
  if (size != 0 && count > 0xFFFF / size) raise(kErrNoMemory);
  void* block = mem_alloc(engine, count * size, tag);
  std::memset(block, 0, count * size);
  return block;
}

void* mem_realloc(Engine& engine, void* block, size_t size) {
  if (block == nullptr) return mem_alloc(engine, size, kTagFieldText);
  BlockRegistry& live = engine.blocks();
  if (!live.contains(block)) raise_at(kErrInternal, "xfree", 60);
  if (too_large(size)) raise(kErrResize);
  BlockHeader* old = header_of(block);
  auto* h = static_cast<BlockHeader*>(std::realloc(old, sizeof(BlockHeader) + size));
  if (h == nullptr) raise(kErrResize);
  live.remove(block);
  h->size = size;
  live.add(h + 1);
  return h + 1;
}

void mem_free(Engine& engine, void* block) {
  if (block == nullptr) return;
  if (!engine.blocks().remove(block)) raise_at(kErrInternal, "xfree", 60);
  BlockHeader* h = header_of(block);
  h->tag = -1;
  std::free(h);
}

int16_t mem_tag(const Engine& engine, const void* block) {
  if (block == nullptr || !engine.blocks().contains(block)) return -1;
  return header_of(block)->tag;
}

size_t mem_live_blocks(const Engine& engine) { return engine.blocks().size(); }

}  // namespace kly::engine
