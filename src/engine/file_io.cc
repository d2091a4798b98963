// Exact reads and writes, file extensions and absolute names for messages.
#include "engine/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/error.h"
#include "engine/error_codes.h"
#include "platform/dos_files.h"

namespace kly::engine {

namespace {

// POSIX reports a region held by another program's mandatory lock as EAGAIN or EACCES.
bool is_lock_violation(int e) { return e == EAGAIN || e == EACCES; }

[[noreturn]] void raise_io_failure() {
  if (is_lock_violation(errno)) raise(kErrLockViolation);
  raise_errno();
}

}  // namespace

void read_exact(int fd, void* buffer, size_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      raise_io_failure();
    }
    if (n == 0) raise(kErrShortRead);
    done += static_cast<size_t>(n);
  }
}

void write_exact(int fd, const void* buffer, size_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      raise_io_failure();
    }
    if (n == 0) {
      errno = ENOSPC;
      raise_errno();
    }
    done += static_cast<size_t>(n);
  }
}

void read_exact_at(int fd, uint64_t offset, void* buffer, size_t count) {
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) raise_errno();
  read_exact(fd, buffer, count);
}

void write_exact_at(int fd, uint64_t offset, const void* buffer, size_t count) {
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) raise_errno();
  write_exact(fd, buffer, count);
}

const char* file_extension(const char* name) {
  const char* dot = std::strrchr(name, '.');
  const char* end = name + std::strlen(name);
  if (dot == nullptr || dot == name || dot[-1] == '.') return end;
  // A dot inside a folder name is not an extension of the file.
  if (std::strchr(dot, '/') != nullptr || std::strchr(dot, '\\') != nullptr) return end;
  return dot;
}

std::string full_path(const std::string& name) {
  auto is_sep = [](char c) { return c == '/' || c == '\\'; };
  std::string result;
  if (!name.empty() && is_sep(name[0])) {
    result = name;
  } else {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) raise_errno(name.c_str());
    std::string dir = cwd;
    std::string rest = name;
    // "." and ".." name the current folder and its parent when a separator or the end follows.
    if (rest.size() >= 2 && rest[0] == '.' && rest[1] == '.' &&
        (rest.size() == 2 || is_sep(rest[2]))) {
      size_t cut = dir.find_last_of('/');
      if (cut != std::string::npos && dir != "/") dir.resize(cut == 0 ? 1 : cut);
      rest = rest.substr(2);
    } else if (!rest.empty() && rest[0] == '.' && (rest.size() == 1 || is_sep(rest[1]))) {
      rest = rest.substr(1);
    } else if (!rest.empty()) {
      rest = "/" + rest;
    }
    if (dir == "/" && !rest.empty() && is_sep(rest[0])) dir.clear();
    result = dir + rest;
  }
  if (result.size() > 127) {
    errno = ENAMETOOLONG;
    raise_errno(name.c_str());
  }
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

void full_path(char* name) {
  std::string r = full_path(std::string(name));
  std::memcpy(name, r.c_str(), r.size() + 1);
}

int engine_open(const std::string& name) {
  return platform::dos_open(name, platform::DosAccess::kReadWrite);
}

int engine_create(const std::string& name) { return platform::dos_create(name); }

uint64_t file_size(int fd) {
  off_t end = ::lseek(fd, 0, SEEK_END);
  if (end < 0) raise_errno();
  return static_cast<uint64_t>(end);
}

}  // namespace kly::engine
