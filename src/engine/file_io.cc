// Exact positioned reads and writes through the engine's file system, file extensions and
// absolute names for messages.
#include "engine/file_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/error.h"
#include "engine/error_codes.h"
#include "engine/file_system.h"

namespace kly::engine {

namespace {

// POSIX reports a region held by another program's mandatory lock as EAGAIN or EACCES.
bool is_lock_violation(int e) { return e == EAGAIN || e == EACCES; }

// errno is read before any other call can change it. A lock conflict gets its own code; any other
// failure raises errno as it stands.
[[noreturn]] void raise_io_failure() {
  if (is_lock_violation(errno)) raise(kErrLockViolation);
  raise_errno();
}

}  // namespace

void read_exact_at(FileSystem& fs, int fd, uint64_t offset, void* buffer, size_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  // read_at may move fewer bytes than asked, so the loop goes on at offset + done until count
  // bytes have arrived.
  while (done < count) {
    long n = fs.read_at(fd, offset + done, p + done, count - done);
    if (n < 0) raise_io_failure();
    // A zero return means end of file came before count bytes: a short read, not a failure with
    // errno.
    if (n == 0) raise(kErrShortRead);
    done += static_cast<size_t>(n);
  }
}

void write_exact_at(FileSystem& fs, int fd, uint64_t offset, const void* buffer, size_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    long n = fs.write_at(fd, offset + done, p + done, count - done);
    if (n < 0) raise_io_failure();
    // A write that moved nothing would otherwise loop forever, so it is reported as a full disk.
    if (n == 0) {
      errno = ENOSPC;
      raise_errno();
    }
    done += static_cast<size_t>(n);
  }
}

const char* file_extension(const char* name) {
  const char* dot = std::strrchr(name, '.');
  const char* end = name + std::strlen(name);
  // A name with no dot, a leading dot as in ".profile", or a last dot that follows another as in
  // "a.." has no extension. The result then points at the terminating zero.
  if (dot == nullptr || dot == name || dot[-1] == '.') return end;
  // A dot inside a folder name is not an extension of the file.
  if (std::strchr(dot, '/') != nullptr || std::strchr(dot, '\\') != nullptr) return end;
  // "dir/file.dbf" gives ".dbf"; "dir.x/file" gives the end, because a separator follows its last
  // dot.
  return dot;
}

std::string full_path(const std::string& name) {
  auto is_sep = [](char c) { return c == '/' || c == '\\'; };
  std::string result;
  // A name that begins with a separator is taken as absolute; it is only length-checked and
  // lowered.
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
      // ".." drops the last part of the working folder, but never goes above "/": from "/a" the
      // cut is at 0, which leaves "/".
      size_t cut = dir.find_last_of('/');
      if (cut != std::string::npos && dir != "/") dir.resize(cut == 0 ? 1 : cut);
      rest = rest.substr(2);
    } else if (!rest.empty() && rest[0] == '.' && (rest.size() == 1 || is_sep(rest[1]))) {
      rest = rest.substr(1);
    } else if (!rest.empty()) {
      rest = "/" + rest;
    }
    // At the root the folder is dropped and rest supplies the separator, so "/" and "/x" do not
    // become "//x".
    if (dir == "/" && !rest.empty() && is_sep(rest[0])) dir.clear();
    result = dir + rest;
  }
  // 127 characters plus the terminator fill the 128-character buffer that the char* overload
  // writes into.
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
  // Copies the terminator too; the length check keeps this within 128 bytes.
  std::memcpy(name, r.c_str(), r.size() + 1);
}

int engine_open(FileSystem& fs, const std::string& name) {
  return fs.open(name);
}

int engine_create(FileSystem& fs, const std::string& name) {
  return fs.create(name);
}

void engine_close(FileSystem& fs, int fd) {
  (void)fs.close(fd);
}

void close_file(FileSystem& fs, int fd, const char* name) {
  if (fs.close(fd) != 0) raise_errno(name);
}

void write_new_file(FileSystem& fs, const std::string& path, const void* bytes, size_t count) {
  int fd = engine_create(fs, path);
  if (fd < 0) raise_errno(path.c_str());
  // On a failed write the descriptor is closed quietly and the first error is rethrown, so a close
  // error cannot replace it.
  try {
    write_exact_at(fs, fd, 0, bytes, count);
  } catch (...) {
    engine_close(fs, fd);
    throw;
  }
  close_file(fs, fd, path.c_str());
}

uint64_t file_size(FileSystem& fs, int fd) {
  int64_t size = fs.size(fd);
  if (size < 0) raise_errno();
  return static_cast<uint64_t>(size);
}

void file_truncate(FileSystem& fs, int fd, uint64_t size, const std::string& name) {
  if (fs.truncate(fd, size) != 0) raise_errno(name.c_str());
}

bool file_exists(FileSystem& fs, const std::string& name) {
  FileStatus st;
  // A name that is there but is not a regular file, such as a folder, answers false.
  if (fs.status(name, st) == 0) return st.regular;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  raise_errno(name.c_str());
}

void copy_file(FileSystem& fs, const std::string& from, const std::string& to, bool durable) {
  int in = fs.open_read(from);
  if (in < 0) raise_errno(from.c_str());
  int out = -1;
  try {
    out = engine_create(fs, to);
    if (out < 0) raise_errno(to.c_str());
    // The size is taken once at the start, and the copy goes in 64 KiB chunks; bytes added to the
    // source while copying are not copied.
    const uint64_t size = file_size(fs, in);
    std::vector<uint8_t> chunk(64 * 1024);
    for (uint64_t at = 0; at < size;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), size - at));
      read_exact_at(fs, in, at, chunk.data(), n);
      write_exact_at(fs, out, at, chunk.data(), n);
      at += n;
    }
    if (durable && fs.sync(out) != 0) raise_errno(to.c_str());
  } catch (...) {
    if (out >= 0) engine_close(fs, out);
    engine_close(fs, in);
    throw;
  }
  engine_close(fs, in);
  // A failure to close the input is ignored; only the output's close is checked, with its name.
  close_file(fs, out, to.c_str());
}

void file_rename(FileSystem& fs, const std::string& from, const std::string& to) {
  if (fs.rename(from, to) != 0) raise_errno(to.c_str());
}

void file_remove(FileSystem& fs, const std::string& name) {
  (void)fs.remove(name);
}

}  // namespace kly::engine
