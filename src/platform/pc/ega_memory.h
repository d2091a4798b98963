// The EGA's planar video memory in mode 0x10: four bit planes of 80 bytes per pixel row, and the
// sequencer's map-mask register that chooses which planes a CPU write reaches. One object is the
// whole adapter memory; it also turns the planes into RGBA pixels for the front ends.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kly::platform {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 350;
inline constexpr int kBytesPerRow = 80;                           // pixel row, one plane
inline constexpr int kPlaneBytes = kBytesPerRow * kScreenHeight;  // 28,000

// A pixel of the screen: x 0..639, y 0..349 (where the pointer is, where a square is drawn).
struct ScreenPoint {
  int x, y;
};

// The 16 standard EGA colours, {r, g, b}, indexed by colour number.
struct Rgb {
  uint8_t r, g, b;
};
extern const std::array<Rgb, 16> kEgaPalette;

class EgaMemory {
 public:
  EgaMemory();

  // Sequencer index 2 (port 0x3C4): bit 0 plane 1, bit 1 plane 2, bit 2 plane 4, bit 3 plane 8.
  void set_map_mask(uint8_t mask) { map_mask_ = mask & 0x0F; }
  uint8_t map_mask() const { return map_mask_; }

  // A CPU byte store at offset (segment 0xA000): reaches every plane selected by the map mask.
  // Offsets outside 0 .. kPlaneBytes-1 are ignored.
  void write(uint32_t offset, uint8_t value);
  // Plane p is 0..3 (colour bit 1, 2, 4, 8). Offsets outside the planes read 0.
  uint8_t read(int plane, uint32_t offset) const;
  // One plane's byte, whatever the map mask says (the BIOS's own character drawing).
  void write_plane(int plane, uint32_t offset, uint8_t value);

  // Colour number 0..15 of one pixel.
  int pixel(int x, int y) const;
  void set_pixel(int x, int y, int colour);  // all four planes, ignores the map mask
  void clear();                              // every pixel colour 0
  // Moves pixel rows first_row+n .. last_row up by n rows in every plane and blackens the n rows
  // freed at the bottom (the BIOS scroll in graphics mode).
  // REQUIRES: 0 <= first_row <= last_row < kScreenHeight, n >= 0.
  void scroll_up(int n, int first_row, int last_row);

  // 640 x 350 pixels, 4 bytes each (R, G, B, 255), row by row.
  std::vector<uint8_t> to_rgba() const;

  // Grows with every store, so a front end redraws only when something may have changed.
  uint64_t generation() const { return generation_; }

 private:
  std::array<std::vector<uint8_t>, 4> planes_;
  uint8_t map_mask_ = 0x0F;
  uint64_t generation_ = 0;
};

}  // namespace kly::platform
