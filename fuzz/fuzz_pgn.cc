// Arbitrary bytes as a game file: read every game and convert it into both notations. Every
// outcome is converted text or a reported, skipped game; never a crash, a hang or a bad access.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "pgn/converter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  if (size > 1 << 16) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  for (kly::pgn::Notation to : {kly::pgn::Notation::kAlgebraic, kly::pgn::Notation::kDescriptive}) {
    kly::pgn::ConvertStats stats;
    kly::pgn::convert_text("fuzz.pgn", text, to, sink, stats);
  }
  return 0;
}
