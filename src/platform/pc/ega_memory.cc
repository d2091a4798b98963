// The EGA's four bit planes, its map-mask register and the standard 16-colour palette.
#include "platform/pc/ega_memory.h"

#include <algorithm>
#include <cassert>

namespace kly::platform {

// The 16 colours as the EGA's 6-bit palette gives them in its default setting (brown has its green
// halved; the bright colours add one third of full intensity).
const std::array<Rgb, 16> kEgaPalette = {{
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0xAA},  // 1 blue
    {0x00, 0xAA, 0x00},  // 2 green
    {0x00, 0xAA, 0xAA},  // 3 cyan
    {0xAA, 0x00, 0x00},  // 4 red
    {0xAA, 0x00, 0xAA},  // 5 magenta
    {0xAA, 0x55, 0x00},  // 6 brown
    {0xAA, 0xAA, 0xAA},  // 7 white (light grey)
    {0x55, 0x55, 0x55},  // 8 grey
    {0x55, 0x55, 0xFF},  // 9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 bright white
}};

EgaMemory::EgaMemory() {
  for (auto& p : planes_) p.assign(kPlaneBytes, 0);
}

void EgaMemory::write(uint32_t offset, uint8_t value) {
  if (offset >= static_cast<uint32_t>(kPlaneBytes)) return;
  ++generation_;
  for (int p = 0; p < 4; ++p) {
    if (map_mask_ & (1 << p)) planes_[p][offset] = value;
  }
}

uint8_t EgaMemory::read(int plane, uint32_t offset) const {
  assert(plane >= 0 && plane < 4);
  if (offset >= static_cast<uint32_t>(kPlaneBytes)) return 0;
  return planes_[plane][offset];
}

void EgaMemory::write_plane(int plane, uint32_t offset, uint8_t value) {
  assert(plane >= 0 && plane < 4);
  if (offset >= static_cast<uint32_t>(kPlaneBytes)) return;
  planes_[plane][offset] = value;
  ++generation_;
}

int EgaMemory::pixel(int x, int y) const {
  if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return 0;
  const int offset = y * kBytesPerRow + x / 8;
  const int bit = 7 - (x & 7);
  int colour = 0;
  for (int p = 0; p < 4; ++p) colour |= ((planes_[p][offset] >> bit) & 1) << p;
  return colour;
}

void EgaMemory::set_pixel(int x, int y, int colour) {
  if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return;
  ++generation_;
  const int offset = y * kBytesPerRow + x / 8;
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
  for (int p = 0; p < 4; ++p) {
    if (colour & (1 << p)) {
      planes_[p][offset] = static_cast<uint8_t>(planes_[p][offset] | bit);
    } else {
      planes_[p][offset] = static_cast<uint8_t>(planes_[p][offset] & ~bit);
    }
  }
}

void EgaMemory::clear() {
  ++generation_;
  for (auto& p : planes_) std::fill(p.begin(), p.end(), uint8_t{0});
}

void EgaMemory::scroll_up(int pixel_rows, int first_row, int last_row) {
  assert(first_row >= 0 && last_row < kScreenHeight && first_row <= last_row);
  ++generation_;
  for (auto& p : planes_) {
    for (int y = first_row; y <= last_row; ++y) {
      uint8_t* dst = &p[y * kBytesPerRow];
      const int src_y = y + pixel_rows;
      if (src_y <= last_row) {
        std::copy_n(&p[src_y * kBytesPerRow], kBytesPerRow, dst);
      } else {
        std::fill_n(dst, kBytesPerRow, uint8_t{0});
      }
    }
  }
}

std::vector<uint8_t> EgaMemory::to_rgba() const {
  std::vector<uint8_t> out(static_cast<size_t>(kScreenWidth) * kScreenHeight * 4);
  size_t i = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const Rgb& c = kEgaPalette[pixel(x, y)];
      out[i++] = c.r;
      out[i++] = c.g;
      out[i++] = c.b;
      out[i++] = 255;
    }
  }
  return out;
}

}  // namespace kly::platform
