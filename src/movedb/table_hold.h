// The hold that tells other programs a notebook's table is open in this one: taken on the table
// file (the file system's hold_file, on a descriptor of its own) before anything at open reads
// or mends the table, and kept until the table is closed and its clean-close mark written. A
// second program opening the notebook finds the hold taken and is refused before it changes
// anything, so only one program at a time writes a notebook, its journals and its marks. Where
// the file system keeps no holds (ENOLCK, EOPNOTSUPP and the like, as some network file systems
// answer), the hold is a file instead: NAME.DBF.lock, made only when the name is free (O_CREAT |
// O_EXCL), holding the host's name and the program's number, removed when the hold is let go.
// One whose program is gone from this host is taken over; one of a program on another host (or
// one that cannot be read) refuses the open with a line that names the file. Never unguarded.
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
  // violation (0x100D) with "NOTEBOOK is open in another program" when another holds it (or a
  // line naming the hold file, see above), and the file error with the table's name when the
  // file cannot be opened.
  void take(engine::FileSystem& fs, const std::string& table, const std::string& notebook);
  // Lets the hold go (its descriptor closed, its hold file removed); never raises.
  void release();
  bool held() const { return fd_ >= 0 || !lock_file_.empty(); }

 private:
  void take_by_file(engine::FileSystem& fs, const std::string& table,
                    const std::string& notebook, int error);

  engine::FileSystem* fs_ = nullptr;
  int fd_ = -1;
  std::string lock_file_;  // the hold file made, where the file system keeps no holds
};

// The hold file of a table where the file system keeps no holds: NAME.DBF.lock.
std::string hold_file_of(const std::string& table);

// The line of the refusal: "NOTEBOOK is open in another program".
std::string held_elsewhere_text(const std::string& notebook);

// True when another program holds the table file now (one try of the hold, let go at once). A
// file that cannot be opened, or a file system without holds, says no.
bool held_elsewhere(engine::FileSystem& fs, const std::string& table);

}  // namespace kly::movedb
