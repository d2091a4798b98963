#include "engine/memory.h"

#include "engine/error_codes.h"
#include "table_fixture.h"

namespace kly::engine {
namespace {

using testing::catch_error;

TEST(Memory, BlocksCarryTheirTag) {
  void* a = mem_alloc(10, kTagPageCache);
  void* b = mem_calloc(4, 8, kTagStringSpace);
  EXPECT_EQ(mem_tag(a), kTagPageCache);
  EXPECT_EQ(mem_tag(b), kTagStringSpace);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(static_cast<uint8_t*>(b)[i], 0) << i;
  std::memcpy(a, "0123456789", 10);
  a = mem_realloc(a, 4000);
  EXPECT_EQ(mem_tag(a), kTagPageCache);
  EXPECT_EQ(std::memcmp(a, "0123456789", 10), 0);
  mem_free(a);
  mem_free(b);
  EXPECT_EQ(mem_tag(a), -1);
}

TEST(Memory, SecondReleaseIsAnInternalError) {
  size_t live = mem_live_blocks();
  void* a = mem_alloc(16, kTagTable);
  mem_free(a);
  auto c = catch_error([&] { mem_free(a); });
  EXPECT_EQ(c.code, kErrInternal);
  EXPECT_EQ(c.message, "Source file xfree, Line 60");
  EXPECT_EQ(mem_live_blocks(), live);
}

TEST(Memory, CallocRefusesProductsOver16Bits) {
  struct Case {
    size_t count, size;
    int code;
  } cases[] = {{300, 300, kErrNoMemory}, {0xFFFF, 1, 0}, {256, 256, kErrNoMemory}, {255, 257, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.count) + " x " + std::to_string(k.size));
    void* block = nullptr;
    auto c = catch_error([&] { block = mem_calloc(k.count, k.size, kTagTable); });
    EXPECT_EQ(c.code, k.code);
    mem_free(block);
  }
}

TEST(Memory, ExhaustedHeapRaises) {
  auto c = catch_error([] { mem_alloc(SIZE_MAX / 2, kTagTable); });
  EXPECT_EQ(c.code, kErrNoMemory);
  void* a = mem_alloc(8, kTagTable);
  auto r = catch_error([&] { a = mem_realloc(a, SIZE_MAX / 2); });
  EXPECT_EQ(r.code, kErrResize);
  EXPECT_EQ(mem_tag(a), kTagTable) << "a failed resize leaves the block as it was";
  mem_free(a);
}

}  // namespace
}  // namespace kly::engine
