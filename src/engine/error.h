// Engine errors: one exception type, EngineError, carrying a 16-bit code and an optional message
// (cut to 79 characters). raise throws it; an error frame catches the codes it was armed for and
// lets the others pass. The frames of one engine form one stack (at most 58 above its base); a
// frame catches only while its run() is in progress. Nothing here ends the process: an error no
// frame catches leaves the engine, and the program's main reports it with report_uncaught
// ("Error: ...", exit 1).
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace kly::engine {

class Engine;

// The one exception the engine throws. A message of nullptr and an empty one are the same.
class EngineError : public std::exception {
 public:
  EngineError(uint16_t code, const char* message);
  uint16_t code() const { return code_; }
  // nullptr when the error has no message.
  const char* message() const { return message_.empty() ? nullptr : message_.c_str(); }
  const char* what() const noexcept override { return "engine error"; }

 private:
  uint16_t code_;
  std::string message_;
};

// Raises never return. The message is copied (cut to 79 characters).
[[noreturn]] void raise(uint16_t code, const char* message = nullptr);
[[noreturn]] void raise_errno(const char* message = nullptr);  // errno as the code
[[noreturn]] void raise_at(uint16_t code, const char* module, int line);
// The code's text.
std::string error_text(uint16_t code);

// For a program's main, the one place an error nothing caught arrives: prints "Error: <text>"
// and, with a message, "Message: <message>" on standard output, and returns the exit status 1.
int report_uncaught(const EngineError& e);

// One error frame of an engine, pushed on construction (a 59th frame of the same engine raises
// 0x100C to the frames below) and removed on destruction. run() executes guarded work: it returns
// 0 when the work finished, or the caught code (1 for a code 0) when an error of the frame's code
// was raised in it; code() and message() then hold the error. Other codes, and errors raised
// outside run(), pass the frame by.
class ErrorFrame {
 public:
  explicit ErrorFrame(Engine& engine, uint16_t catch_code = 0);
  ~ErrorFrame();
  ErrorFrame(const ErrorFrame&) = delete;
  ErrorFrame& operator=(const ErrorFrame&) = delete;

  template <class Fn>
  int run(Fn&& fn) {
    try {
      std::forward<Fn>(fn)();
      return 0;
    } catch (const EngineError& e) {
      if (catch_code_ != 0 && catch_code_ != e.code()) throw;
      code_ = e.code();
      message_ = e.message() != nullptr ? e.message() : "";
      has_message_ = e.message() != nullptr;
      return code_ == 0 ? 1 : code_;
    }
  }

  uint16_t code() const { return code_; }
  const char* message() const { return has_message_ ? message_.c_str() : nullptr; }

 private:
  Engine& engine_;
  uint16_t catch_code_;
  uint16_t code_ = 0;
  std::string message_;
  bool has_message_ = false;
};

}  // namespace kly::engine
