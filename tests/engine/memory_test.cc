/*
 * Tests the engine's tagged block allocator: each block keeps the tag it was made with through
 * calloc zeroing and realloc, and counts toward mem_live_blocks only in the Engine that made it.
 * Failures are raised as engine errors and read back with catch_error. A second or foreign release
 * expects kErrInternal and leaves the live counts unchanged. Calloc products past 16 bits and huge
 * requests expect kErrNoMemory, and a failed resize expects kErrResize with the block kept.
 */
#include "engine/memory.h"

#include "engine/engine.h"
#include "engine/error_codes.h"
#include "table_fixture.h"

namespace kly::engine {
namespace {

using testing::catch_error;

TEST(Memory, BlocksCarryTheirTag) {
  Engine engine;
  void* a = mem_alloc(engine, 10, kTagPageCache);
  void* b = mem_calloc(engine, 4, 8, kTagStringSpace);
  EXPECT_EQ(mem_tag(engine, a), kTagPageCache);
  EXPECT_EQ(mem_tag(engine, b), kTagStringSpace);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(static_cast<uint8_t*>(b)[i], 0) << i;
  std::memcpy(a, "0123456789", 10);
  a = mem_realloc(engine, a, 4000);
  EXPECT_EQ(mem_tag(engine, a), kTagPageCache);
  EXPECT_EQ(std::memcmp(a, "0123456789", 10), 0);
  mem_free(engine, a);
  mem_free(engine, b);
  // After release the tag lookup reports -1, so a dangling pointer is told apart from a live
  // block.
  EXPECT_EQ(mem_tag(engine, a), -1);
  EXPECT_EQ(mem_live_blocks(engine), 0u);
}

TEST(Memory, SecondReleaseIsAnInternalError) {
  Engine engine;
  const size_t live = mem_live_blocks(engine);
  void* a = mem_alloc(engine, 16, kTagTable);
  mem_free(engine, a);
  auto c = catch_error(engine, [&] { mem_free(engine, a); });
  EXPECT_EQ(c.code, kErrInternal);
  EXPECT_EQ(c.message, "Source file xfree, Line 60");
  // The count taken before the allocation must come back exactly, so the refused second release
  // must not decrement it again.
  EXPECT_EQ(mem_live_blocks(engine), live);
}

TEST(Memory, CallocRefusesProductsOver16Bits) {
  Engine engine;
  struct Case {
    size_t count, size;
    int code;
  } cases[] = {{300, 300, kErrNoMemory}, {0xFFFF, 1, 0}, {256, 256, kErrNoMemory}, {255, 257, 0}};
  // 300*300 = 90000 and 256*256 = 65536 pass 0xFFFF and must fail, while 0xFFFF*1 and 255*257 both
  // give exactly 65535 and must succeed.
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.count) + " x " + std::to_string(k.size));
    void* block = nullptr;
    auto c = catch_error(engine, [&] { block = mem_calloc(engine, k.count, k.size, kTagTable); });
    EXPECT_EQ(c.code, k.code);
    // Freed on both outcomes; after a raise block is still nullptr.
    mem_free(engine, block);
  }
}

TEST(Memory, ExhaustedHeapRaises) {
  Engine engine;
  auto c = catch_error(engine, [&] { mem_alloc(engine, SIZE_MAX / 2, kTagTable); });
  EXPECT_EQ(c.code, kErrNoMemory);
  void* a = mem_alloc(engine, 8, kTagTable);
  // The raise skips the assignment, so a keeps the old pointer and can still be checked and freed.
  auto r = catch_error(engine, [&] { a = mem_realloc(engine, a, SIZE_MAX / 2); });
  EXPECT_EQ(r.code, kErrResize);
  EXPECT_EQ(mem_tag(engine, a), kTagTable) << "a failed resize leaves the block as it was";
  mem_free(engine, a);
}

TEST(Memory, BlocksBelongToTheEngineThatMadeThem) {
  Engine a, b;
  void* block = mem_alloc(a, 16, kTagTable);
  EXPECT_EQ(mem_tag(a, block), kTagTable);
  EXPECT_EQ(mem_tag(b, block), -1) << "not live in the other engine";
  auto c = catch_error(b, [&] { mem_free(b, block); });
  EXPECT_EQ(c.code, kErrInternal) << "another engine's block is not released through this one";
  EXPECT_EQ(mem_live_blocks(a), 1u);
  EXPECT_EQ(mem_live_blocks(b), 0u);
  mem_free(a, block);
  EXPECT_EQ(mem_live_blocks(a), 0u);
}

TEST(Memory, BlocksStillLiveAreReleasedWithTheirEngine) {
  // Left live on purpose: the engine's end releases them (a leak check run sees none).
  Engine engine;
  mem_alloc(engine, 64, kTagTable);
  mem_calloc(engine, 4, 16, kTagPageCache);
  EXPECT_EQ(mem_live_blocks(engine), 2u);
}

}  // namespace
}  // namespace kly::engine
