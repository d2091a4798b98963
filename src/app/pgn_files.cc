/*
 * Reads input files whole and writes output files so that a failed write leaves the old file as it
 * was. OutputFile::open chooses the target: standard output for an empty path, the file itself for
 * devices, pipes and links to files not yet made, and otherwise a temporary file beside the
 * target. Calls go open, any number of write, then finish. finish renames the temporary over the
 * target only when every write, the close and the rename succeed, and a destructor reached without
 * finish drops the temporary.
 */
#include "app/pgn_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kly::app {

namespace {

std::string read_failure(const std::string& path, int error) {
  return "cannot read " + path + ": " + std::strerror(error);
}

// A descriptor open for reading on path, or -1 with errno set; a folder gives EISDIR.
int open_input(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  // Opening a folder read-only succeeds, so the folder is caught here and reported as EISDIR.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    // errno is set again after close, so read_failure names the error that ended the open.
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

bool check_input(const std::string& path, std::string& error) {
  const int fd = open_input(path);
  if (fd < 0) {
    error = read_failure(path, errno);
    return false;
  }
  ::close(fd);
  return true;
}

bool read_input(const std::string& path, std::string& text, std::string& error) {
  const int fd = open_input(path);
  if (fd < 0) {
    error = read_failure(path, errno);
    return false;
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // An interrupted read is retried, and a read of 0 bytes ends the file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = read_failure(path, errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  text = std::move(bytes);
  return true;
}

OutputFile::~OutputFile() {
  // Standard output is never closed. A file left unfinished is closed and its temporary removed,
  // so the target keeps its old contents.
  if (file_ == nullptr || file_ == stdout) return;
  std::fclose(file_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

std::string OutputFile::failure_text(int error) const {
  return (path_.empty() ? std::string("cannot write to standard output")
                        : "cannot write " + path_) +
         ": " + std::strerror(error);
}

bool OutputFile::open(const std::string& path, std::string& error) {
  path_ = path;
  if (path.empty()) {
    file_ = stdout;
    return true;
  }
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    error = failure_text(EISDIR);
    return false;
  }
  struct stat link;
  const bool is_link = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  // stat follows a link, so a link whose file does not exist fails stat while lstat still sees the
  // link.
  if ((exists && !S_ISREG(st.st_mode)) || (is_link && !exists)) {
    // A device, a pipe, or a link to a file still to be made: written straight.
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
      error = failure_text(errno);
      return false;
    }
    return true;
  }
  std::string target = path;
  // The temporary goes beside the resolved file, so the rename replaces that file and leaves the
  // link itself in place.
  if (is_link) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
      error = failure_text(errno);
      return false;
    }
    target = real;
    std::free(real);
  }
  std::string temp = target + ".partial-XXXXXX";
  // mkstemp replaces the Xs with unique characters and creates the file with mode 0600, hence the
  // fchmod below.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = failure_text(errno);
    return false;
  }
  // The mode the file has, or the one a file created by open(2) would have.
  mode_t mode = st.st_mode & 07777;
  // umask can only be read by setting it, so it is set and restored at once. For example, a umask
  // of 022 gives 0644.
  if (!exists) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    error = failure_text(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  temp_ = temp;
  path_ = path;
  target_ = target;
  return true;
}

void OutputFile::write(std::string_view text) {
  // After the first failed write, later writes are skipped, so finish reports that first error;
  // EIO stands in when fwrite sets no errno.
  if (write_error_ != 0 || text.empty()) return;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
    write_error_ = errno != 0 ? errno : EIO;
}

bool OutputFile::finish(std::string& error) {
  std::FILE* file = file_;
  // file_ is cleared first so the destructor never closes the stream a second time.
  file_ = nullptr;
  int failure = write_error_;
  errno = 0;
  if (file == stdout) {
    if (std::fflush(stdout) != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
  } else if (std::fclose(file) != 0 && failure == 0) {
    failure = errno != 0 ? errno : EIO;
  }
  // The rename runs only after every write and the close succeeded, and it replaces the target in
  // one step.
  if (failure == 0 && !temp_.empty() && std::rename(temp_.c_str(), target_.c_str()) != 0)
    failure = errno;
  if (failure != 0) {
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    error = failure_text(failure);
    return false;
  }
  temp_.clear();
  return true;
}

}  // namespace kly::app
