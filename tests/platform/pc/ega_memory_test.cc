// The planar memory: the map mask decides which planes a store reaches; pixels read back as colour
// numbers built from the four planes; the palette turns them into RGBA.
#include "platform/pc/ega_memory.h"

#include <gtest/gtest.h>

namespace kly::platform {
namespace {

// Each case starts from fresh memory with 0x0F in all four planes, then stores 0xA5 under its own
// mask. Bit p of the mask decides plane p: 0xA reaches planes 1 and 3, and 0xF4 reaches only plane
// 2.
TEST(EgaMemory, StoreReachesOnlyThePlanesOfTheMapMask) {
  struct Case {
    const char* name;
    uint8_t mask;
  };
  const Case cases[] = {{"none", 0x0},         {"plane 1", 0x1}, {"planes 2 and 8", 0xA},
                        {"planes 1 2 4", 0x7}, {"all", 0xF},     {"high bits ignored", 0xF4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EgaMemory ega;
    ega.set_map_mask(0xF);
    ega.write(1234, 0x0F);
    ega.set_map_mask(c.mask);
    ega.write(1234, 0xA5);
    for (int p = 0; p < 4; ++p) {
      const bool reached = (c.mask >> p) & 1;
      EXPECT_EQ(ega.read(p, 1234), reached ? 0xA5 : 0x0F) << "plane " << p;
    }
  }
}

TEST(EgaMemory, StoresOutsideThePlanesAreIgnored) {
  EgaMemory ega;
  // kPlaneBytes is one past the last offset, and 0xFFFFFFFF lies far beyond it. None of these
  // three stores may reach any plane.
  ega.write(kPlaneBytes, 0xFF);
  ega.write(0xFFFFFFFF, 0xFF);
  ega.write_plane(2, kPlaneBytes + 5, 0xFF);
  EXPECT_EQ(ega.read(0, kPlaneBytes), 0);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(ega.pixel(x, y), 0);
  }
}

TEST(EgaMemory, PixelIsBuiltFromThePlanesLeftmostPixelInBit7) {
  EgaMemory ega;
  ega.set_map_mask(0x1);
  // A row is 80 bytes (640 / 8), so offset 80 * 10 + 2 is row 10, x 16 to 23, with x 16 in bit 7.
  // Plane 0 adds 1 to a pixel's colour and plane 3 adds 8, so x 16 reads 1 + 8 = 9 and x 23 reads
  // 8.
  ega.write(80 * 10 + 2, 0x80);  // x 16, y 10 gets plane 1
  ega.set_map_mask(0x8);
  ega.write(80 * 10 + 2, 0x81);  // x 16 and x 23 get plane 8
  EXPECT_EQ(ega.pixel(16, 10), 9);
  EXPECT_EQ(ega.pixel(17, 10), 0);
  EXPECT_EQ(ega.pixel(23, 10), 8);
  // Colour 14 is binary 1110, so x 639 sets bit 0 of the last byte in planes 1 to 3 and leaves
  // plane 0 clear.
  ega.set_pixel(639, 349, 14);
  EXPECT_EQ(ega.pixel(639, 349), 14);
  EXPECT_EQ(ega.read(1, kPlaneBytes - 1), 0x01);
  EXPECT_EQ(ega.read(0, kPlaneBytes - 1), 0x00);
  // set_pixel writes every plane, so the plane bits of 14 are cleared again. The pixel reads 3,
  // not 3 | 14.
  ega.set_pixel(639, 349, 3);
  EXPECT_EQ(ega.pixel(639, 349), 3);
}

TEST(EgaMemory, RgbaUsesThePalette) {
  EgaMemory ega;
  ega.set_pixel(5, 7, 6);
  ega.set_pixel(6, 7, 12);
  const std::vector<uint8_t> rgba = ega.to_rgba();
  ASSERT_EQ(rgba.size(), 640u * 350u * 4u);
  // Pixels are row by row, 4 bytes each. For example, (5, 7) starts at (7 * 640 + 5) * 4 = 17940.
  auto at = [&](int x, int y) { return &rgba[(static_cast<size_t>(y) * 640 + x) * 4]; };
  EXPECT_EQ(at(5, 7)[0], 0xAA);  // brown
  EXPECT_EQ(at(5, 7)[1], 0x55);
  EXPECT_EQ(at(5, 7)[2], 0x00);
  EXPECT_EQ(at(6, 7)[0], 0xFF);  // light red
  EXPECT_EQ(at(6, 7)[1], 0x55);
  EXPECT_EQ(at(0, 0)[0], 0);
  // Alpha is 255 even for colour 0.
  EXPECT_EQ(at(0, 0)[3], 255);
}

TEST(EgaMemory, ScrollMovesRowsUpAndBlackensTheBottom) {
  EgaMemory ega;
  ega.set_pixel(3, 14, 5);
  ega.set_pixel(3, 349, 7);
  // With these arguments, row 14 lands on row 0 and row 349 on row 335, a shift of 14 rows. The 14
  // rows freed at the bottom become colour 0.
  ega.scroll_up(14, 0, 349);
  EXPECT_EQ(ega.pixel(3, 0), 5);
  EXPECT_EQ(ega.pixel(3, 14), 0);
  EXPECT_EQ(ega.pixel(3, 335), 7);
  EXPECT_EQ(ega.pixel(3, 349), 0);
}

TEST(EgaMemory, EveryChangeMovesTheGenerationOnReadsDoNot) {
  struct Case {
    const char* name;
    void (*change)(EgaMemory&);
  };
  const Case cases[] = {
      {"store", [](EgaMemory& e) { e.write(10, 1); }},
      {"plane store", [](EgaMemory& e) { e.write_plane(3, 10, 1); }},
      {"pixel", [](EgaMemory& e) { e.set_pixel(1, 1, 4); }},
      {"clear", [](EgaMemory& e) { e.clear(); }},
      {"scroll", [](EgaMemory& e) { e.scroll_up(14, 0, 349); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EgaMemory ega;
    const uint64_t before = ega.generation();
    // read, pixel and to_rgba must all leave the generation alone.
    ega.read(0, 10);
    ega.pixel(1, 1);
    ega.to_rgba();
    EXPECT_EQ(ega.generation(), before);
    c.change(ega);
    // Only an increase is required, not a step of one. clear() on memory that is already all zero
    // still counts as a change.
    EXPECT_GT(ega.generation(), before);
  }
}

}  // namespace
}  // namespace kly::platform
