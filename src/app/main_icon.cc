// kly-icon: draws the program's icon from its own knight image (the picture the board paints a
// knight with) and writes it as a PNG: the knight in bright white, each pixel doubled, on a
// square of the board's dark colour. Run at build time; the icon is installed with the programs.
#include <cstdio>
#include <vector>

#include "platform/host/png_writer.h"
#include "platform/pc/ega_memory.h"
#include "ui/piece_images.h"

namespace {

constexpr int kScale = 2;
constexpr int kSize = kly::ui::kPieceWidth * kScale;  // 96 x 96
constexpr int kKnight = 3;
constexpr int kPieceColour = 15;  // bright white
constexpr int kSquareColour = 8;  // grey, the dark squares' colour

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: kly-icon OUT.png\n", stderr);
    return 2;
  }
  const kly::ui::PieceImage& image = kly::ui::piece_image(kKnight);
  const int top = (kSize - kly::ui::kPieceHeight * kScale) / 2;
  std::vector<uint8_t> rgba(static_cast<size_t>(kSize) * kSize * 4);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const int py = (y - top) / kScale, px = x / kScale;
      bool ink = false;
      if (y >= top && py < kly::ui::kPieceHeight) {
        ink = (image[py][px / 8] >> (7 - px % 8)) & 1;
      }
      const kly::platform::Rgb& c = kly::platform::kEgaPalette[ink ? kPieceColour : kSquareColour];
      uint8_t* p = &rgba[(static_cast<size_t>(y) * kSize + x) * 4];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = 255;
    }
  }
  const std::string error = kly::platform::write_png(argv[1], rgba.data(), kSize, kSize);
  if (!error.empty()) {
    std::fprintf(stderr, "kly-icon: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
