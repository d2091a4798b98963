// The POSIX file system.
#include "engine/file_system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/pc/dos_files.h"

namespace kly::engine {

namespace {

// Whole seconds are scaled to nanoseconds and the fraction is added.
int64_t nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

FileStatus status_of(const struct stat& st) {
  FileStatus s;
  s.regular = S_ISREG(st.st_mode);
  s.size = static_cast<uint64_t>(st.st_size);
  s.modified_ns = nanoseconds(st.st_mtim);
  s.changed_ns = nanoseconds(st.st_ctim);
  // Number and device together tell one existing file from another; born_ns is filled in by the
  // status callers.
  s.number = static_cast<uint64_t>(st.st_ino);
  s.device = static_cast<uint64_t>(st.st_dev);
  return s;
}

// When the file was made, where the system and its file system tell it (a number and a device
// are given again to a new file once the old one is gone; a file's making time is not).
int64_t born_ns(int at, const char* name, int flags) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && defined(STATX_BTIME)
  // statx can succeed without a birth time when the file system keeps none; the mask then lacks
  // STATX_BTIME and 0 means unknown.
  struct statx sx;
  if (::statx(at, name, flags, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME) != 0)
    return static_cast<int64_t>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
#else
  (void)at;
  (void)name;
  (void)flags;
#endif
  // 0 is also the result when the build has no statx birth time.
  return 0;
}

class PosixFileSystem final : public FileSystem {
 public:
  // durable is only reported through durable_sync; it does not change what sync does here.
  explicit PosixFileSystem(bool durable) : durable_(durable) {}

  std::string resolve(const std::string& name) override { return platform::dos_resolve(name); }
  int open(const std::string& name) override {
    return platform::dos_open(name, platform::DosAccess::kReadWrite);
  }
  int open_read(const std::string& name) override {
    return platform::dos_open(name, platform::DosAccess::kRead);
  }
  int create(const std::string& name) override { return platform::dos_create(name); }
  int close(int fd) override { return ::close(fd); }
  // A call cut short by a signal is retried; any other failure returns -1 with errno. A partial
  // count is returned as is, and read_exact_at loops over it.
  long read_at(int fd, uint64_t offset, void* buffer, size_t count) override {
    ssize_t n;
    do {
      n = ::pread(fd, buffer, count, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
  }
  long write_at(int fd, uint64_t offset, const void* buffer, size_t count) override {
    ssize_t n;
    do {
      n = ::pwrite(fd, buffer, count, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
  }
  // fdatasync flushes the data and the metadata needed to read it back, not timestamps.
  int sync(int fd) override { return ::fdatasync(fd); }
  int sync_folder(const std::string& folder) override {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return 0;  // a folder that cannot be opened cannot be synced either
    int rc = ::fsync(fd);
    // errno is saved across close so that the caller sees fsync's error, not close's.
    int saved = errno;
    ::close(fd);
    errno = saved;
    return rc;
  }
  bool durable_sync() const override { return durable_; }
  // Starts writeback of the whole file (a length of 0 means to its end) without waiting; the
  // result is not checked.
  void start_writeback(int fd) override { ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }
  // A POSIX record lock on [offset, offset + length), where a length of 0 reaches to the end of
  // the file. F_SETLK does not wait: a conflict returns -1 at once, with errno EAGAIN or EACCES.
  int lock(int fd, uint64_t offset, uint64_t length, bool unlock) override {
    struct flock fl = {};
    fl.l_type = unlock ? F_UNLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    return ::fcntl(fd, F_SETLK, &fl);
  }
  int hold_file(int fd) override {
#ifdef __EMSCRIPTEN__
    (void)fd;  // one program in one page: nobody to hold the files against
    return 0;
#else
    int rc;
    do {
      // An exclusive whole-file flock that does not wait: if another open file description holds
      // the file, the call fails with EWOULDBLOCK. Only EINTR is retried.
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc;
#endif
  }
  int share_file(int fd) override {
#ifdef __EMSCRIPTEN__
    (void)fd;
    return 0;
#else
    int rc;
    do {
      // Any number of shared holds can coexist, but not alongside an exclusive one.
      rc = ::flock(fd, LOCK_SH | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc;
#endif
  }
  int rename(const std::string& from, const std::string& to) override {
    return std::rename(from.c_str(), to.c_str());
  }
  int link(const std::string& from, const std::string& to) override {
    return ::link(from.c_str(), to.c_str());
  }
  int remove(const std::string& name) override { return std::remove(name.c_str()); }
  int truncate(int fd, uint64_t size) override {
    int rc;
    do {
      rc = ::ftruncate(fd, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    return rc;
  }
  int64_t size(int fd) override {
    struct stat st;
    if (::fstat(fd, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
  }
  int status(const std::string& name, FileStatus& out) override {
    struct stat st;
    const std::string found = platform::dos_resolve(name);
    if (::stat(found.c_str(), &st) != 0) return -1;
    out = status_of(st);
    // The birth time is looked up under the resolved name, the same file that stat described.
    out.born_ns = born_ns(AT_FDCWD, found.c_str(), 0);
    return 0;
  }
  int status(int fd, FileStatus& out) override {
    struct stat st;
    if (::fstat(fd, &st) != 0) return -1;
    out = status_of(st);
    // AT_EMPTY_PATH with an empty name makes statx describe fd itself.
    out.born_ns = born_ns(fd, "", AT_EMPTY_PATH);
    return 0;
  }
  std::time_t now() override { return std::time(nullptr); }

 private:
  bool durable_;
};

}  // namespace

int FileSystem::create_new(const std::string& name) {
  int fd;
  do {
    // O_EXCL makes the open fail with EEXIST when the name already exists, so only one creator
    // succeeds. The name is used as given, without dos_resolve.
    fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

long FileSystem::program_number() { return static_cast<long>(::getpid()); }

std::string FileSystem::host_name() {
  char name[256] = {};
  // The last byte is left out of the call because gethostname need not terminate a name that fills
  // the buffer; the zeroed array supplies the terminator.
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

bool FileSystem::program_runs(long number) {
  if (number <= 0) return false;
  // Signal 0 only checks whether the process exists. Success, or EPERM (it exists but may not be
  // signalled), means it runs.
  return ::kill(static_cast<pid_t>(number), 0) == 0 || errno == EPERM;
}

int FileSystem::share_file(int) {
  // The base class offers no shared hold and fails with ENOTSUP.
  errno = ENOTSUP;
  return -1;
}

// The POSIX file systems hold no state but their answer: one instance of each serves every engine.
FileSystem& posix_file_system() {
  // A function-local static is built once, on the first call, and that first construction is
  // thread-safe.
  static PosixFileSystem posix(true);
  return posix;
}

FileSystem& browser_file_system() {
  // Built with durable false; otherwise it makes the same calls as the POSIX one.
  static PosixFileSystem browser(false);
  return browser;
}

}  // namespace kly::engine
