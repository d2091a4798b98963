#include "movedb/table_hold.h"

#include <cerrno>

#include "engine/error.h"
#include "engine/error_codes.h"
#include "engine/file_io.h"
#include "engine/file_system.h"

namespace kly::movedb {

namespace {

bool taken_by_another(int error) { return error == EWOULDBLOCK || error == EAGAIN; }

}  // namespace

std::string held_elsewhere_text(const std::string& notebook) {
  return notebook + " is open in another program";
}

void TableHold::take(engine::FileSystem& fs, const std::string& table,
                     const std::string& notebook) {
  if (held()) return;
  const int fd = fs.open(table);
  if (fd < 0) engine::raise_errno(table.c_str());
  if (fs.hold_file(fd) != 0) {
    const int error = errno;
    engine::engine_close(fs, fd);
    if (taken_by_another(error))
      engine::raise(engine::kErrLockViolation, held_elsewhere_text(notebook).c_str());
    // Any other answer: a file system that keeps no holds (or cannot keep this one). The
    // notebook opens as it did before holds, unguarded against a second program.
    return;
  }
  fs_ = &fs;
  fd_ = fd;
}

void TableHold::release() {
  if (fd_ < 0) return;
  engine::engine_close(*fs_, fd_);
  fd_ = -1;
  fs_ = nullptr;
}

bool held_elsewhere(engine::FileSystem& fs, const std::string& table) {
  const int fd = fs.open_read(table);
  if (fd < 0) return false;
  const bool held = fs.hold_file(fd) != 0 && taken_by_another(errno);
  engine::engine_close(fs, fd);
  return held;
}

}  // namespace kly::movedb
