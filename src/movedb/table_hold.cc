/*
 * Keeps one program at a time on a notebook's table. take first asks the file system to hold the
 * table file on a descriptor kept in fd_. Only when that fails with an error other than
 * would-block does it fall back to take_by_file, which makes a hold file and records its path in
 * lock_file_. release undoes whichever form was taken, and held_elsewhere probes both forms
 * without keeping anything.
 */
#include "movedb/table_hold.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/dbf_sync.h"
#include "engine/error.h"
#include "engine/error_codes.h"
#include "engine/file_io.h"
#include "engine/file_system.h"

namespace kly::movedb {

namespace {

// Either answer means another program has the hold; any other error is read as a file system that
// keeps no holds.
bool taken_by_another(int error) { return error == EWOULDBLOCK || error == EAGAIN; }

constexpr char kHoldTitle[] = "KLY hold 1\n";

// Who a hold file names: its host and its program's number; false when it cannot be read so.
struct Holder {
  std::string host;
  long number = 0;
  uint64_t file = 0;  // the hold file's number on its device
};

bool read_holder(engine::FileSystem& fs, const std::string& path, Holder& out) {
  const int fd = fs.open_read(path);
  if (fd < 0) return false;
  char bytes[512] = {};
  const long n = fs.read_at(fd, 0, bytes, sizeof bytes - 1);
  engine::FileStatus st;
  const bool known = fs.status(fd, st) == 0;
  engine::engine_close(fs, fd);
  if (n <= 0 || !known) return false;
  const std::string text(bytes, static_cast<size_t>(n));
  const size_t title = std::strlen(kHoldTitle);
  // The text must be the title, a host line, then a number line ending in a newline, e.g. the
  // title, "hostA\n", "4711\n"; a number of zero or less is refused.
  if (text.compare(0, title, kHoldTitle) != 0) return false;
  const size_t host_end = text.find('\n', title);
  if (host_end == std::string::npos) return false;
  out.host = text.substr(title, host_end - title);
  char* end = nullptr;
  out.number = std::strtol(text.c_str() + host_end + 1, &end, 10);
  // Kept so a later removal can check the hold file was not replaced in the meantime.
  out.file = st.number;
  return end != nullptr && *end == '\n' && out.number > 0;
}

// A hold file whose program is gone from this host (it stopped without letting go).
bool stale(engine::FileSystem& fs, const Holder& h) {
  // Only a hold file from this host can be judged, and one naming this very program is never
  // stale.
  return h.host == fs.host_name() && h.number != fs.program_number() &&
         !fs.program_runs(h.number);
}

}  // namespace

std::string held_elsewhere_text(const std::string& notebook) {
  return notebook + " is open in another program";
}

std::string hold_file_of(const std::string& table) { return table + ".lock"; }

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
    // Any other answer: a file system that keeps no holds (or cannot keep this one).
    take_by_file(fs, table, notebook, error);
    return;
  }
  fs_ = &fs;
  fd_ = fd;
}

void TableHold::take_by_file(engine::FileSystem& fs, const std::string& table,
                             const std::string& notebook, int error) {
  const std::string path = hold_file_of(fs.resolve(table));
  // Each stale file removed costs one try, e.g. EEXIST, a stale file removed, then a create that
  // succeeds uses two of the three.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = fs.create_new(path);
    if (fd >= 0) {
      const std::string text = kHoldTitle + fs.host_name() + "\n" +
                               std::to_string(fs.program_number()) + "\n";
      int open_fd = fd;
      try {
        engine::write_exact_at(fs, fd, 0, text.data(), text.size());
        if (fs.sync(fd) != 0 && errno != EINVAL) engine::raise_errno(path.c_str());
        // Cleared before close_file so the catch below does not close the descriptor again if
        // closing or the folder sync raises; the half-made file is removed either way.
        open_fd = -1;
        engine::close_file(fs, fd, path.c_str());
        engine::sync_folder_of(fs, path.c_str());
      } catch (...) {
        if (open_fd >= 0) engine::engine_close(fs, open_fd);
        fs.remove(path);
        throw;
      }
      fs_ = &fs;
      lock_file_ = path;
      return;
    }
    // Any error other than EEXIST means no hold file can be made, and the refusal names both this
    // error and the hold error.
    if (errno != EEXIST) {
      const std::string why = std::strerror(errno);
      engine::raise(engine::kErrLockViolation,
                    (notebook + " cannot be guarded against another program (its file system "
                                "keeps no holds: " +
                     std::string(std::strerror(error)) + ", and " + path + " cannot be made: " +
                     why + "); not opened")
                        .c_str());
    }
    Holder h;
    const bool readable = read_holder(fs, path, h);
    if (readable && stale(fs, h)) {
      // Taken over: removed only while it is still that file (a program that took it over
      // meanwhile made a new one).
      engine::FileStatus now;
      // Removed only while its file number matches what read_holder saw; if another program made a
      // new one, the next create_new meets EEXIST and reads it afresh.
      if (fs.status(path, now) == 0 && now.number == h.file) fs.remove(path);
      continue;
    }
    if (readable && h.host == fs.host_name())
      engine::raise(engine::kErrLockViolation, held_elsewhere_text(notebook).c_str());
    engine::raise(engine::kErrLockViolation,
                  (held_elsewhere_text(notebook) + " (" + path +
                   (readable ? " names program " + std::to_string(h.number) + " on " + h.host
                             : " cannot be read") +
                   "; remove it if no program has the notebook open)")
                      .c_str());
  }
  engine::raise(engine::kErrLockViolation, held_elsewhere_text(notebook).c_str());
}

void TableHold::release() {
  // fs_ is set whenever fd_ or lock_file_ is, so both uses have a file system; the reset below
  // makes a second release do nothing.
  if (fd_ >= 0) engine::engine_close(*fs_, fd_);
  if (!lock_file_.empty()) fs_->remove(lock_file_);
  fd_ = -1;
  lock_file_.clear();
  fs_ = nullptr;
}

bool held_elsewhere(engine::FileSystem& fs, const std::string& table) {
  const int fd = fs.open_read(table);
  if (fd < 0) return false;
  const bool refused = fs.hold_file(fd) != 0;
  const int error = errno;
  engine::engine_close(fs, fd);
  // The hold was granted to this probe, so no other program holds it.
  if (!refused) return false;
  if (taken_by_another(error)) return true;
  // A file system without holds: the hold file says.
  Holder h;
  const std::string path = hold_file_of(fs.resolve(table));
  if (!engine::file_exists(fs, path)) return false;
  // A hold file that cannot be read counts as held; only a stale one does not.
  return !read_holder(fs, path, h) || !stale(fs, h);
}

}  // namespace kly::movedb
