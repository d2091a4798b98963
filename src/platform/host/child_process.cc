/*
 * Starts a program as a child process joined by two pipes, one to its standard input and one from
 * its standard output, and trades lines of text with it. PosixLauncher::start checks the path,
 * forks, learns through a third pipe whether the exec worked, and hands the parent's pipe ends to
 * a PosixChild. PosixChild writes whole lines and splits what it reads into lines under a timeout.
 * Destroying it closes the child's input, waits up to a second for the child to end, and kills it
 * otherwise.
 */
#include "platform/host/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace kly::platform {

namespace {

class PosixChild : public ChildProcess {
 public:
  PosixChild(pid_t pid, int to_child, int from_child) : pid_(pid), to_(to_child), from_(from_child) {}
  ~PosixChild() override {
    if (to_ >= 0) close(to_);
    // Closing its input ends a well-behaved child; one that does not end within a second is
    // killed (only this child, by its own id).
    for (int i = 0; i < 100; ++i) {
      // WNOHANG checks without blocking; 100 tries 10 ms apart make the one second.
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      usleep(10000);
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (from_ >= 0) close(from_);
  }

  // Loops until every byte of the line and its line feed is written, retrying writes a signal
  // interrupted; a failed or zero write, such as EPIPE from a child that has gone, gives false.
  bool write_line(const std::string& line) override {
    if (to_ < 0) return false;
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(to_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // A line already in buffer_ is served first, so several lines from one chunk come out one per
  // call. Only when none is buffered is the pipe polled, until the deadline. Example: the chunk
  // "a\r\nb" yields "a" with its carriage return dropped, and "b" waits for its line feed or end
  // of input.
  ReadStatus read_line(std::string& line, int timeout_ms) override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        line = buffer_.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        buffer_.erase(0, end + 1);
        return ReadStatus::kLine;
      }
      // At end of input an unfinished last line is still returned; the call after it reports
      // closed.
      if (eof_) {
        if (buffer_.empty()) return ReadStatus::kClosed;
        line.swap(buffer_);
        buffer_.clear();
        return ReadStatus::kLine;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // With timeout_ms 0 the time left is 0, not negative, so the pipe is still polled once
      // without waiting.
      if (left.count() < 0) return ReadStatus::kTimeout;
      pollfd p{from_, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return ReadStatus::kClosed;
      if (ready == 0) return ReadStatus::kTimeout;
      char chunk[4096];
      const ssize_t n = read(from_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      // End of input and a read error both set eof_, and the loop then hands out whatever is left.
      if (n <= 0) {
        eof_ = true;
        continue;
      }
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  pid_t pid_;
  int to_, from_;
  std::string buffer_;
  bool eof_ = false;
};

void close_pair(int fds[2]) {
  close(fds[0]);
  close(fds[1]);
}

}  // namespace

std::unique_ptr<ChildProcess> PosixLauncher::start(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "no program given";
    return nullptr;
  }
  // Checking that the path is executable gives a plain error before any pipe or fork exists.
  if (access(path.c_str(), X_OK) != 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  // A write to a child that has gone must fail with EPIPE, not end this program.
  signal(SIGPIPE, SIG_IGN);
  // in carries the child's standard input and out its standard output. O_CLOEXEC keeps every end
  // out of the started program, and dup2 clears that flag on the copies at descriptors 0 and 1.
  int in[2], out[2], status[2];
  if (pipe2(in, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return nullptr;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    close_pair(in);
    error = std::string("pipe: ") + std::strerror(errno);
    return nullptr;
  }
  // The exec status pipe closes on a successful exec; a failed one writes its errno into it.
  if (pipe2(status, O_CLOEXEC) != 0) {
    close_pair(in);
    close_pair(out);
    error = std::string("pipe: ") + std::strerror(errno);
    return nullptr;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    close_pair(in);
    close_pair(out);
    close_pair(status);
    error = std::string("fork: ") + std::strerror(errno);
    return nullptr;
  }
  // SIGPIPE goes back to its default before execv, because an ignored signal stays ignored across
  // exec.
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    signal(SIGPIPE, SIG_DFL);
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    execv(path.c_str(), argv);
    const int e = errno;
    // This runs only when execv failed: its errno goes to the parent, and _exit leaves without
    // running this process's exit handlers.
    ssize_t ignored = write(status[1], &e, sizeof e);
    (void)ignored;
    _exit(127);
  }
  // The parent must close its copy of status[1], or the read below would never see end of file
  // after a successful exec.
  close(in[0]);
  close(out[1]);
  close(status[1]);
  int exec_errno = 0;
  ssize_t got;
  do {
    got = read(status[0], &exec_errno, sizeof exec_errno);
  } while (got < 0 && errno == EINTR);
  close(status[0]);
  // Any bytes mean the exec failed, so the child is reaped and its errno reported. Zero bytes mean
  // the exec closed the pipe.
  if (got > 0) {
    close(in[1]);
    close(out[0]);
    waitpid(pid, nullptr, 0);
    error = path + ": " + std::strerror(exec_errno);
    return nullptr;
  }
  return std::make_unique<PosixChild>(pid, in[1], out[0]);
}

}  // namespace kly::platform
