// The error-frame stack and raise. A raise looks for the innermost frame that catches the code,
// marks it as having caught, cuts the stack back to it and throws toward it; the frame's run()
// recognises its own depth. With no catching frame the error is printed and the program exits 1.
#include "engine/error.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/error_codes.h"

namespace kly::engine {

namespace {

constexpr int kMaxFrames = 58;

ErrorFrame* g_frames[kMaxFrames];
int g_depth = 0;  // frames above the base
char g_message[80];

}  // namespace

ErrorFrame::ErrorFrame(uint16_t catch_code) : depth_(g_depth), catch_code_(catch_code) {
  if (g_depth >= kMaxFrames) {
    depth_ = -1;  // never pushed: the destructor leaves the stack alone
    raise(kErrTooManyFrames);
  }
  g_frames[g_depth++] = this;
}

ErrorFrame::~ErrorFrame() {
  // Frames above this one were discarded when it caught; cut the stack back to below it.
  if (depth_ >= 0 && g_depth > depth_) g_depth = depth_;
}

int error_frame_depth() { return g_depth; }

void raise(uint16_t code, const char* message) {
  const char* stored = nullptr;
  if (message != nullptr) {
    // memmove: a caught message raised again already lies in the buffer.
    size_t length = strnlen(message, sizeof g_message - 1);
    std::memmove(g_message, message, length);
    g_message[length] = '\0';
    stored = g_message;
  }
  for (int i = g_depth - 1; i >= 0; --i) {
    ErrorFrame* f = g_frames[i];
    if (!f->armed_) continue;                // pushed but not guarding any work
    if (f->catch_code_ == 0xFFFF) continue;  // has caught already: catches nothing more
    if (f->catch_code_ != 0 && f->catch_code_ != code) continue;
    f->code_ = code;
    f->message_ = stored;
    f->catch_code_ = 0xFFFF;
    g_depth = i + 1;
    throw EngineUnwind{i};
  }
  std::printf("Error: %s\n", error_text(code));
  if (stored != nullptr) std::printf("Message: %s\n", stored);
  std::fflush(stdout);
  std::exit(1);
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
