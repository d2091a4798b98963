// The hold that tells other programs a notebook's table is open in this one: taken on the table
// file (the file system's hold_file, on a descriptor of its own) before anything at open reads
// or mends the table, and kept until the table is closed and its clean-close mark written. A
// second program opening the notebook finds the hold taken and is refused before it changes
// anything, so only one program at a time writes a notebook, its journals and its marks. A file
// system that keeps no holds lets every program in, as before.
#pragma once

#include <string>

namespace kly::engine {
class FileSystem;
}

namespace kly::movedb {

class TableHold {
 public:
  TableHold() = default;
  ~TableHold() { release(); }
  TableHold(const TableHold&) = delete;
  TableHold& operator=(const TableHold&) = delete;

  // Takes the hold of the table file, unless this object holds it already. Raises the lock
  // violation (0x100D) with "NOTEBOOK is open in another program" when another holds it, and the
  // file error with the table's name when the file cannot be opened.
  void take(engine::FileSystem& fs, const std::string& table, const std::string& notebook);
  // Lets the hold go (its descriptor closed); never raises.
  void release();
  bool held() const { return fd_ >= 0; }

 private:
  engine::FileSystem* fs_ = nullptr;
  int fd_ = -1;
};

// The line of the refusal: "NOTEBOOK is open in another program".
std::string held_elsewhere_text(const std::string& notebook);

// True when another program holds the table file now (one try of the hold, let go at once). A
// file that cannot be opened, or a file system without holds, says no.
bool held_elsewhere(engine::FileSystem& fs, const std::string& table);

}  // namespace kly::movedb
