// The engine's exception, the error-frame count and the report of an error nothing caught.
#include "engine/error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/error_codes.h"

namespace kly::engine {

namespace {

constexpr int kMaxFrames = 58;
constexpr size_t kMaxMessage = 79;

int g_depth = 0;  // frames above the base

}  // namespace

EngineError::EngineError(uint16_t code, const char* message) : code_(code) {
  if (message != nullptr) message_.assign(message, strnlen(message, kMaxMessage));
}

ErrorFrame::ErrorFrame(uint16_t catch_code) : catch_code_(catch_code) {
  if (g_depth >= kMaxFrames) raise(kErrTooManyFrames);
  ++g_depth;
}

ErrorFrame::~ErrorFrame() { --g_depth; }

int error_frame_depth() { return g_depth; }

void raise(uint16_t code, const char* message) { throw EngineError(code, message); }

int report_uncaught(const EngineError& e) {
  std::printf("Error: %s\n", error_text(e.code()).c_str());
  if (e.message() != nullptr) std::printf("Message: %s\n", e.message());
  std::fflush(stdout);
  return 1;
}

void raise_errno(const char* message) {
  int e = errno;
  raise(static_cast<uint16_t>(e > 0 && e <= 0xFFFF ? e : kErrInternal), message);
}

void raise_at(uint16_t code, const char* module, int line) {
  char text[80];
  std::snprintf(text, sizeof text, "Source file %s, Line %d", module, line);
  raise(code, text);
}

}  // namespace kly::engine
