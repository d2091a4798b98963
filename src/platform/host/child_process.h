// Programs that run beside the emulated PC, outside it: a child process started from a path
// (execv, no shell: nothing of the path or the arguments is interpreted), talked to in text lines
// through pipes to its standard input and from its standard output. A launcher starts them, so a
// test can put a scripted fake in place of the real one. A child is ended when its handle goes.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>

namespace kly::platform {

enum class ReadStatus { kLine, kTimeout, kClosed };

class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  // Sends one line (a line feed is added). False when the child no longer reads.
  virtual bool write_line(const std::string& line) = 0;
  // The next whole line (without its line end) within timeout_ms milliseconds.
  virtual ReadStatus read_line(std::string& line, int timeout_ms) = 0;
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts the program at path with no arguments; null with the reason in error when it cannot
  // be started (no such file, not executable, exec failed).
  virtual std::unique_ptr<ChildProcess> start(const std::string& path, std::string& error) = 0;
};

// The real one: fork and execv, pipes for standard input and output (standard error goes to
// /dev/null). A write to a child that has ended fails instead of raising SIGPIPE. The handle's
// destructor closes the child's input, waits a moment for it to end and then kills it.
class PosixLauncher : public ProcessLauncher {
 public:
  std::unique_ptr<ChildProcess> start(const std::string& path, std::string& error) override;
};

}  // namespace kly::platform
