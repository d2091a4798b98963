// fontsheet: draws all 256 characters of the screen font through the emulated video BIOS, as a
// 16 x 16 table with hexadecimal labels, followed by frames of box-drawing characters and a line
// of accented text, and saves the screen as a PNG (each pixel 2 wide and 3 high, so the cells
// keep the shape a monitor gave them). The way to look at the glyphs after changing them.
// Usage: fontsheet OUT.png
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/png_writer.h"
#include "platform/pc/bios_video.h"
#include "platform/pc/cp437.h"
#include "platform/pc/ega_memory.h"

using namespace kly::platform;

namespace {

void put(BiosVideo& video, int row, int col, uint8_t ch, uint8_t colour) {
  video.set_cursor(static_cast<uint8_t>(row), static_cast<uint8_t>(col));
  video.write_chars(ch, colour, 1);
}

// Writes UTF-8 text in code page 437 from (row, col).
void text(BiosVideo& video, int row, int col, const std::string& s, uint8_t colour) {
  for (size_t i = 0; i < s.size();)
    put(video, row, col++, unicode_to_cp437(next_utf8(s, i)), colour);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: fontsheet OUT.png\n", stderr);
    return 2;
  }
  EgaMemory ega;
  BiosVideo video(ega);
  video.set_mode(kModeGraphics);
  static const char kHex[] = "0123456789ABCDEF";
  for (int lo = 0; lo < 16; ++lo) put(video, 0, 6 + lo * 3, static_cast<uint8_t>(kHex[lo]), 8);
  for (int hi = 0; hi < 16; ++hi) {
    put(video, 1 + hi, 2, static_cast<uint8_t>(kHex[hi]), 8);
    for (int lo = 0; lo < 16; ++lo)
      put(video, 1 + hi, 6 + lo * 3, static_cast<uint8_t>(hi * 16 + lo), 15);
  }
  const std::vector<std::string> frames = {
      "╔═╦═╗ ┌─┬─┐ ╒═╤═╕ ╓─╥─╖ ░░▒▒▓▓██",
      "║ ║ ║ │ │ │ │ │ │ ║ ║ ║ ▄▄▀▀▌▐▌▐",
      "╠═╬═╣ ├─┼─┤ ╞═╪═╡ ╟─╫─╢ ■ ▬ ∙ ·",
      "╚═╩═╝ └─┴─┘ ╘═╧═╛ ╙─╨─╜ ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§↨↑↓→←∟↔▲▼⌂",
  };
  for (size_t r = 0; r < frames.size(); ++r)
    text(video, 18 + static_cast<int>(r), 2, frames[r], 14);
  text(video, 22, 2, "Réti, Ñandú, Straße, Æsop, çà, ¿¡ ½ ¼ ± ≤ ≥ ÷ ≈ ° √ ⁿ ² ¢ £ ¥ ₧ ƒ ª º « »",
       11);
  text(video, 23, 2, "αßΓπΣσµτΦΘΩδ∞φε∩≡ ⌠⌡ ⌐¬ ÄÅÉÖÜÇ äåéöüç âêîôû àèìòù áíóú ëïÿ æÆ ñÑ", 11);
  text(video, 24, 2, "P-K4 N-KB3 e4 Nf3 exd5 0-0-0 The quick brown fox jumps over the lazy dog!",
       7);

  // Each pixel 2 wide and 3 high.
  const std::vector<uint8_t> rgba = ega.to_rgba();
  const int w = kScreenWidth * 2, h = kScreenHeight * 3;
  std::vector<uint8_t> big(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t from = (static_cast<size_t>(y / 3) * kScreenWidth + x / 2) * 4;
      const size_t to = (static_cast<size_t>(y) * w + x) * 4;
      for (int k = 0; k < 4; ++k) big[to + k] = rgba[from + k];
    }
  }
  const std::string error = write_png(argv[1], big.data(), w, h);
  if (!error.empty()) {
    std::fprintf(stderr, "fontsheet: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
