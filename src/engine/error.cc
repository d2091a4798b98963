// The engine's exception, the error frames and the report of an error nothing caught.
#include "engine/error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "engine/error_codes.h"

namespace kly::engine {

namespace {

constexpr int kMaxFrames = 58;
constexpr size_t kMaxMessage = 79;

}  // namespace

// strnlen reads at most 79 bytes, so a 100-character message keeps its first 79 and the text need
// not end within them.
EngineError::EngineError(uint16_t code, const char* message) : code_(code) {
  if (message != nullptr) message_.assign(message, strnlen(message, kMaxMessage));
}

ErrorFrame::ErrorFrame(Engine& engine, uint16_t catch_code)
    : engine_(engine), catch_code_(catch_code) {
  // The check comes before the increment: when it raises, the constructor never finishes, no
  // destructor runs, and the depth stays unchanged.
  if (engine_.frame_depth_ >= kMaxFrames) raise(kErrTooManyFrames);
  ++engine_.frame_depth_;
}

ErrorFrame::~ErrorFrame() { --engine_.frame_depth_; }

void raise(uint16_t code, const char* message) { throw EngineError(code, message); }

int report_uncaught(const EngineError& e) {
  std::printf("Error: %s\n", error_text(e.code()).c_str());
  if (e.message() != nullptr) std::printf("Message: %s\n", e.message());
  std::fflush(stdout);
  return 1;
}

void raise_errno(const char* message) {
  // An errno of 0 or above 0xFFFF becomes kErrInternal, so this never raises code 0, which a
  // frame's run() would report as 1.
  int e = errno;
  raise(static_cast<uint16_t>(e > 0 && e <= 0xFFFF ? e : kErrInternal), message);
}

void raise_at(uint16_t code, const char* module, int line) {
  char text[80];
  // snprintf cuts the text to 79 characters, the same limit EngineError keeps.
  std::snprintf(text, sizeof text, "Source file %s, Line %d", module, line);
  raise(code, text);
}

}  // namespace kly::engine
