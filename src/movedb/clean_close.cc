#include "movedb/clean_close.h"

#include <time.h>

#include <algorithm>

#include "engine/dbf_sync.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/file_io.h"

namespace kly::movedb {

namespace {

constexpr const char* kMarkTitle = "KLY clean close 1";

// The system keeps file times in clock ticks (a few milliseconds), so a change made in the tick
// of the last write before the close could leave a file's times as the mark records them. A mark
// is therefore trusted only when its own modification time lies past both files' change times:
// written in a later tick than anything the mark describes, and anything written to the files
// afterwards has a later change time than the mark records.
struct Stamp {
  std::string text;     // size, modification and change times, file number; empty when missing
  int64_t changed = 0;  // the change time in nanoseconds
};

std::string seconds_text(int64_t ns) {
  return std::to_string(ns / 1000000000) + "." + std::to_string(ns % 1000000000);
}

// A file that cannot be asked about has no stamp: no mark is written or trusted for it.
Stamp stamp(engine::FileSystem& fs, const std::string& name) {
  engine::FileStatus st;
  if (fs.status(name, st) != 0) return {};
  return Stamp{std::to_string(st.size) + ' ' + seconds_text(st.modified_ns) + ' ' +
                   seconds_text(st.changed_ns) + ' ' + std::to_string(st.number),
               st.changed_ns};
}

// The mark's text for the two files as they are now (empty when one is missing), and the later
// of their change times.
std::string mark_text(engine::FileSystem& fs, const std::string& table, const std::string& index,
                      int64_t& changed) {
  const Stamp t = stamp(fs, table), i = stamp(fs, index);
  if (t.text.empty() || i.text.empty()) return "";
  changed = std::max(t.changed, i.changed);
  return std::string(kMarkTitle) + "\ntable " + t.text + "\nindex " + i.text + "\n";
}

int64_t modified(engine::FileSystem& fs, const std::string& path) {
  engine::FileStatus st;
  return fs.status(path, st) == 0 ? st.modified_ns : 0;
}

// The mark's text, or "" when it is not there or cannot be read whole.
std::string read_mark(engine::FileSystem& fs, const std::string& mark) {
  const int fd = fs.open_read(mark);
  if (fd < 0) return "";
  std::string text;
  char buffer[256];
  for (long n; (n = fs.read_at(fd, text.size(), buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      text.clear();
      break;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  engine::engine_close(fs, fd);
  return text;
}

}  // namespace

std::string clean_mark_file(engine::FileSystem& fs, const std::string& index) {
  return fs.resolve(index) + ".clean";
}

bool clean_mark_matches(engine::Engine& engine, const std::string& table,
                        const std::string& index) {
  engine::FileSystem& fs = engine.files();
  const std::string held = read_mark(fs, clean_mark_file(fs, index));
  if (held.empty()) return false;
  int64_t changed = 0;
  const std::string now = mark_text(fs, table, index, changed);
  return !now.empty() && held == now && modified(fs, clean_mark_file(fs, index)) > changed;
}

void clean_mark_remove(engine::Engine& engine, const std::string& index) {
  engine::FileSystem& fs = engine.files();
  const std::string mark = clean_mark_file(fs, index);
  if (!engine::file_exists(fs, mark)) return;
  if (fs.remove(mark) != 0) engine::raise_errno(mark.c_str());
  engine::sync_folder_of(engine, mark.c_str());
}

void clean_mark_write(engine::Engine& engine, const std::string& table, const std::string& index) {
  int64_t changed = 0;
  engine::FileSystem& fs = engine.files();
  const std::string text = mark_text(fs, table, index, changed);
  if (text.empty()) return;
  const std::string mark = clean_mark_file(fs, index);
  int fd = engine::engine_create(fs, mark);
  if (fd < 0) engine::raise_errno(mark.c_str());
  try {
    // Written again, a millisecond later each time, until its time lies past the files' (a
    // tick or two at most). A time that cannot be asked ends the tries: opening asks again
    // before it trusts the mark.
    for (int tries = 0; tries < 100; ++tries) {
      engine::write_exact_at(fs, fd, 0, text.data(), text.size());
      const int64_t written = modified(fs, mark);
      if (written == 0 || written > changed) break;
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
