// Opening a notebook to read it where it lies, for the commands that only read (the tool's
// export, lookup and book). The reader takes the shared hold of both table files (the file
// system's share_file) for as long as it reads: readers share it, and a program that opens the
// notebook to write (table_hold.h) is refused meanwhile, so nothing changes under the reader.
// The notebook is read in place only when opening it would change nothing: both tables and
// indexes closed cleanly (their clean-close marks match), no journal and no temporary file of a
// stopped program beside them. Nothing is written, mended or marked, in place: not even the
// clean-close marks, which stay true. Otherwise (another program holds the notebook, a file
// system that keeps no shared holds, or a notebook that needs a mend) the caller reads a private
// copy instead (exchange/db_session).
#pragma once

#include "chess/game_state.h"
#include "movedb/database.h"
#include "movedb/error_boundary.h"

namespace kly::movedb {

// The shared hold of one table file, on a descriptor of its own.
class SharedHold {
 public:
  enum class Answer { kTaken, kHeldElsewhere, kNoHolds };
  SharedHold() = default;
  ~SharedHold() { release(); }
  SharedHold(const SharedHold&) = delete;
  SharedHold& operator=(const SharedHold&) = delete;

  // One try. kNoHolds also when the file cannot be opened (the open that follows says why).
  Answer take(engine::FileSystem& fs, const std::string& table);
  void release();  // never raises
  bool held() const { return fd_ >= 0; }

 private:
  engine::FileSystem* fs_ = nullptr;
  int fd_ = -1;
};

struct ReadHolds {
  SharedHold moves;
  SharedHold notes;
};

enum class ReadOpen {
  kOpen,           // both tables open in place, the header rows loaded; close with close_read
  kHeldElsewhere,  // another program has the notebook open
  kNotInPlace,     // it cannot be read in place without a mend, or holds are not kept: read a copy
  kFailed,         // an engine error, described in the DbError
};

// Opens the database of db.paths to read in place as above. Marks every move-list and
// alternates entry free before loading the header rows. Anything but kOpen leaves nothing open
// and no hold taken.
// REQUIRES: db.paths set; game.moves and game.alternates point to their arrays.
ReadOpen open_to_read(Database& db, chess::GameState& game, ReadHolds& holds, DbError* error);

// Closes both tables opened by open_to_read, writing nothing, and lets the holds go. Never
// raises: false with the first error.
bool close_read(Database& db, ReadHolds& holds, DbError* error = nullptr);

}  // namespace kly::movedb
