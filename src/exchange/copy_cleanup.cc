#include "exchange/copy_cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/syscall.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace kly::exchange {

namespace {

constexpr int kSlots = 8;
constexpr size_t kPathSize = 4096;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A slot's path is written before it is marked in use and read by the handler only while in
// use.
struct Slot {
  std::atomic<bool> used{false};
  char path[kPathSize];
};
Slot slots[kSlots];
std::atomic<bool> installed{false};

// Removes the folder's entries (one level: the copies hold files only) and the folder.
void remove_folder(const char* folder) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  const int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    // getdents64 and unlinkat are plain system calls; readdir may allocate.
    alignas(8) char buffer[4096];
    for (;;) {
      const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        struct Entry {
          unsigned long long ino;
          long long off;
          unsigned short reclen;
          unsigned char type;
          char name[1];
        };
        const auto* e = reinterpret_cast<const Entry*>(buffer + at);
        const char* name = buffer + at + offsetof(Entry, name);
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
          (void)::unlinkat(dir, name, 0);
        at += e->reclen;
      }
    }
    ::close(dir);
  }
#endif
  (void)::rmdir(folder);
}

void on_stop(int sig) {
  const int saved = errno;
  for (Slot& s : slots)
    if (s.used.load()) remove_folder(s.path);
  errno = saved;
  // The handler was reset to the default action on entry and the signal is not blocked
  // (SA_RESETHAND, SA_NODEFER): raising it again stops the program by it.
  ::raise(sig);
}

void install() {
  if (installed.exchange(true)) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_stop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : kStopSignals) {
    struct sigaction old;
    // A signal the program was started to ignore stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    (void)::sigaction(sig, &action, nullptr);
  }
}

}  // namespace

int guard_copy_folder(const std::string& folder) {
  if (folder.size() >= kPathSize) return -1;
  install();
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = slots[i];
    if (s.used.load()) continue;
    std::memcpy(s.path, folder.c_str(), folder.size() + 1);
    s.used.store(true);
    return i;
  }
  return -1;
}

void release_copy_folder(int slot) {
  if (slot >= 0 && slot < kSlots) slots[slot].used.store(false);
}

}  // namespace kly::exchange
