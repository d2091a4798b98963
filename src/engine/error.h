// Engine errors: a 16-bit code and an optional message raised to the innermost error frame that
// catches the code. Frames form one stack (at most 58 above its base); a frame catches a code when
// its catch code is 0 or equal, and catches nothing more once it has caught. An error that no frame
// catches prints "Error: ..." (and "Message: ...") on standard output and exits with status 1.
// Frames are scope guards over a C++ exception: never longjmp.
#pragma once

#include <cstdint>
#include <utility>

namespace kly::engine {

// Raises never return. The message is copied (cut to 79 characters).
[[noreturn]] void raise(uint16_t code, const char* message = nullptr);
[[noreturn]] void raise_errno(const char* message = nullptr);  // errno as the code
[[noreturn]] void raise_at(uint16_t code, const char* module, int line);
// The code's text; valid until the next call.
const char* error_text(uint16_t code);

// The exception a raise throws toward the frame that caught it. Only ErrorFrame catches it.
struct EngineUnwind {
  int frame_depth;  // the frame that caught the error
};

// One error frame, pushed on construction (a 59th frame raises 0x100C to the frames below) and
// removed on destruction. run() executes guarded work: it returns 0 when the work finished, or the
// caught code (1 for a code 0) when an error was raised to this frame; code() and message() then
// hold the error.
class ErrorFrame {
 public:
  explicit ErrorFrame(uint16_t catch_code = 0);
  ~ErrorFrame();
  ErrorFrame(const ErrorFrame&) = delete;
  ErrorFrame& operator=(const ErrorFrame&) = delete;

  // A frame catches only while its run() is in progress: an error raised outside run() goes to
  // the frames below.
  template <class Fn>
  int run(Fn&& fn) {
    struct Arm {
      bool& armed;
      bool was;
      explicit Arm(bool& a) : armed(a), was(a) { armed = true; }
      ~Arm() { armed = was; }
    } arm(armed_);
    try {
      std::forward<Fn>(fn)();
      return 0;
    } catch (const EngineUnwind& u) {
      if (u.frame_depth != depth_) throw;
      return code_ == 0 ? 1 : code_;
    }
  }

  uint16_t code() const { return code_; }
  const char* message() const { return message_; }  // nullptr when the error had none

 private:
  friend void raise(uint16_t, const char*);
  int depth_;
  uint16_t catch_code_;
  bool armed_ = false;
  uint16_t code_ = 0;
  const char* message_ = nullptr;
};

// Number of frames currently pushed (for tests and checks).
int error_frame_depth();

}  // namespace kly::engine
