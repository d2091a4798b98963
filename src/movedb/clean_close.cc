#include "movedb/clean_close.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/dbf_sync.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/file_io.h"
#include "platform/dos_files.h"

namespace kly::movedb {

namespace {

constexpr const char* kMarkTitle = "KLY clean close 1";

// The system keeps file times in clock ticks (a few milliseconds), so a change made in the tick
// of the last write before the close could leave a file's times as the mark records them. A mark
// is therefore trusted only when its own modification time lies past both files' change times:
// written in a later tick than anything the mark describes, and anything written to the files
// afterwards has a later change time than the mark records.
int64_t nanos(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

struct Stamp {
  std::string text;     // size, modification and change times, file number; empty when missing
  int64_t changed = 0;  // the change time in nanoseconds
};

Stamp stamp(const std::string& name) {
  struct stat st {};
  if (::stat(platform::dos_resolve(name).c_str(), &st) != 0) return {};
  std::ostringstream out;
  out << st.st_size << ' ' << st.st_mtim.tv_sec << '.' << st.st_mtim.tv_nsec << ' '
      << st.st_ctim.tv_sec << '.' << st.st_ctim.tv_nsec << ' ' << st.st_ino;
  return Stamp{out.str(), nanos(st.st_ctim)};
}

// The mark's text for the two files as they are now (empty when one is missing), and the later
// of their change times.
std::string mark_text(const std::string& table, const std::string& index, int64_t& changed) {
  const Stamp t = stamp(table), i = stamp(index);
  if (t.text.empty() || i.text.empty()) return "";
  changed = std::max(t.changed, i.changed);
  return std::string(kMarkTitle) + "\ntable " + t.text + "\nindex " + i.text + "\n";
}

int64_t modified(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? nanos(st.st_mtim) : 0;
}

}  // namespace

std::string clean_mark_file(const std::string& index) {
  return platform::dos_resolve(index) + ".clean";
}

bool clean_mark_matches(const std::string& table, const std::string& index) {
  std::ifstream in(clean_mark_file(index), std::ios::binary);
  if (!in) return false;
  std::ostringstream held;
  held << in.rdbuf();
  int64_t changed = 0;
  const std::string now = mark_text(table, index, changed);
  return !now.empty() && held.str() == now && modified(clean_mark_file(index)) > changed;
}

void clean_mark_remove(engine::Engine& engine, const std::string& index) {
  const std::string mark = clean_mark_file(index);
  struct stat st {};
  if (::stat(mark.c_str(), &st) != 0) return;
  if (engine.files().remove(mark) != 0) engine::raise_errno(mark.c_str());
  engine::sync_folder_of(engine, mark.c_str());
}

void clean_mark_write(engine::Engine& engine, const std::string& table, const std::string& index) {
  int64_t changed = 0;
  const std::string text = mark_text(table, index, changed);
  if (text.empty()) return;
  const std::string mark = clean_mark_file(index);
  engine::FileSystem& fs = engine.files();
  int fd = engine::engine_create(fs, mark);
  if (fd < 0) engine::raise_errno(mark.c_str());
  try {
    // Written again, a millisecond later each time, until its time lies past the files' (a
    // tick or two at most).
    for (int tries = 0; tries < 100; ++tries) {
      engine::write_exact_at(fs, fd, 0, text.data(), text.size());
      if (modified(mark) > changed) break;
      const timespec pause{0, 1000000};
      ::nanosleep(&pause, nullptr);
    }
    if (fs.sync(fd) != 0) engine::raise_errno(mark.c_str());
  } catch (...) {
    engine::engine_close(fs, fd);
    engine::file_remove(fs, mark);
    throw;
  }
  engine::close_file(fs, fd, mark.c_str());
  engine::sync_folder_of(engine, mark.c_str());
}

}  // namespace kly::movedb
