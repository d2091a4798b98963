// The video BIOS driven by arbitrary calls: modes, cursor positions on and off the grid, teletype
// and repeated writes in any colour. Nothing may write outside the planes or the text grid, and
// the text rows stay 80 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/pc/pc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kly::platform::Pc pc;
  pc.video.set_mode(kly::platform::kModeGraphics);
  for (size_t i = 0; i + 3 < size; i += 4) {
    const uint8_t op = data[i], a = data[i + 1], b = data[i + 2], c = data[i + 3];
    switch (op % 5) {
      case 0:
        pc.video.set_cursor(a, b);
        break;
      case 1:
        pc.video.teletype(a, b);
        break;
      case 2:
        pc.video.write_chars(a, b, c * 8);
        break;
      case 3:
        pc.video.set_mode(a & 1 ? kly::platform::kModeGraphics : kly::platform::kModeText);
        break;
      default:
        pc.ega.set_map_mask(a);
        pc.ega.write(static_cast<uint32_t>(b) * 256u + c, a);
        break;
    }
  }
  for (int r = 0; r < kly::platform::kTextRows; ++r) {
    const std::string row = pc.video.text_row_utf8(r);
    size_t chars = 0;
    for (unsigned char ch : row) chars += (ch & 0xC0) != 0x80;
    if (chars != 80) std::abort();
  }
  return 0;
}
