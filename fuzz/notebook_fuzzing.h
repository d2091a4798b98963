// What the fuzzers that store notebooks (fuzz_movedb, fuzz_pgn) share: the disk in memory and
// the table engine on it, the notebook an input opens (its move list, alternates and game state,
// its messages kept quiet but counted), the input's own choice of what a power cut keeps, and the
// emptying of the disk when an input ends.
//
// Each input stores a notebook for a few commits only, so the engine makes its journals at the
// smallest size (8 KB rather than 256 KB: a journal is written whole when it is made, which
// otherwise costs more than the input's own work; its rounds then end and begin every few dozen
// commits, which the fuzzers reach too). The move list and alternates of a notebook are taken
// from a few arrays the process keeps, not made for each one, and an empty notebook is made once
// and laid down again where an input needs a new one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/game_state.h"
#include "chess/move_record.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/memory_file_system.h"
#include "movedb/database.h"
#include "movedb/database_files.h"
#include "movedb/database_open.h"
#include "movedb/db_messages.h"

namespace kly::fuzz {

// The files every input is played on, and the table engine on them. capacity: the most bytes one
// file may hold (a small disk: a file claiming more records than it holds finds it full).
struct Disk {
  explicit Disk(uint64_t capacity) : files(true, capacity), engine(files) {
    engine.journal_bytes = 8 * 1024;
  }
  engine::MemoryFileSystem files;
  engine::Engine engine;
};

// Empties the disk and the engine's page cache when an input ends: what the input allocated is
// freed within it, else libFuzzer runs it again to look for a leak.
struct Emptied {
  explicit Emptied(Disk& d) : disk(d) {}
  ~Emptied() {
    disk.engine.drop_shared_cache();
    disk.files.clear();
  }
  Disk& disk;
};

class QuietMessages : public movedb::DbMessages {
 public:
  void show_error(const char*) override {}
  void clear_messages() override {}
  void show_notice(const char*) override { ++notices; }
  int notices = 0;
};

// A notebook of base (its four files' names), with its move list and alternates all free, the
// start position on the board and white to move; closed quietly when it goes (close_database
// never raises).
class Notebook {
 public:
  Notebook(Disk& disk, const std::string& base) : db{disk.engine, messages}, slot_(take_slot()) {
    Arrays& a = arrays()[slot_];
    a.list.fill(cleared());
    a.alts.fill(cleared());
    game.moves = a.list.data();
    game.alternates = a.alts.data();
    chess::board_from_string(game.board, chess::kInitialBoardString);
    game.side = chess::kWhite;
    db.paths = movedb::database_paths(base);
    db.typed_name = base;
  }
  ~Notebook() {
    movedb::close_database(db);
    in_use()[slot_] = false;
  }
  Notebook(const Notebook&) = delete;
  Notebook& operator=(const Notebook&) = delete;

  // Opens it as the tools do (made when missing): true when it opened.
  bool open_as_tool() {
    const bool exists = movedb::moves_file_exists(db.engine, db.paths);
    return movedb::open_database(db, game, !exists, nullptr) == movedb::OpenResult::kOpen;
  }
  // Opens both its tables as the prompt does, under a frame: true when they opened.
  bool open_tables() {
    engine::ErrorFrame frame(db.engine, 0);
    return frame.run([&] {
             movedb::OPENMOVES(db);
             movedb::OPENNOTES(db);
           }) == 0;
  }
  // Closes it (everything pending written): false on an error.
  bool close() { return movedb::close_database(db); }

  QuietMessages messages;
  movedb::Database db;
  chess::GameState game;

 private:
  static constexpr int kSlots = 4;  // notebooks open at once, at most
  struct Arrays {
    std::array<chess::MoveRecord, chess::kMoveListSize> list;
    std::array<chess::MoveRecord, chess::kAlternatesSize> alts;
  };
  static std::array<Arrays, kSlots>& arrays() {
    static std::array<Arrays, kSlots> a;
    return a;
  }
  static std::array<bool, kSlots>& in_use() {
    static std::array<bool, kSlots> used{};
    return used;
  }
  static int take_slot() {
    for (int i = 0; i < kSlots; ++i) {
      if (!in_use()[i]) {
        in_use()[i] = true;
        return i;
      }
    }
    std::abort();  // more notebooks open at once than a fuzzer ever needs
  }
  static const chess::MoveRecord& cleared() {
    static const chess::MoveRecord r = [] {
      chess::MoveRecord c;
      chess::clear_record(c);
      return c;
    }();
    return r;
  }

  int slot_;
};

// The four files of an empty notebook as the tool makes it, made once; put() lays them down under
// another name, synced, as a notebook made and closed before the input began (making one for each
// input would cost more than most inputs' own work).
class EmptyNotebook {
 public:
  explicit EmptyNotebook(Disk& disk) {
    const std::string base = "/empty/EMPTY";
    {
      Notebook n(disk, base);
      if (!n.open_as_tool() || !n.close()) std::abort();
    }
    for (const std::string& name : names_of(base)) {
      bytes_.emplace_back();
      if (!disk.files.get(name, bytes_.back())) std::abort();
    }
    disk.engine.drop_shared_cache();
    disk.files.clear();
  }
  void put(Disk& disk, const std::string& base) const {
    const std::vector<std::string> names = names_of(base);
    for (size_t i = 0; i < names.size(); ++i) disk.files.put(names[i], bytes_[i]);
  }

 private:
  static std::vector<std::string> names_of(const std::string& base) {
    const movedb::DatabasePaths p = movedb::database_paths(base);
    return {p.moves, p.moves_index, p.notes, p.notes_index};
  }
  std::vector<std::string> bytes_;
};

// The input's own choice of what a power cut keeps (and where it comes): a generator seeded by
// its bytes.
struct Chooser {
  uint64_t state;
  Chooser(const void* data, size_t size) : state(1469598103934665603ull) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) state = (state ^ p[i]) * 1099511628211ull;
    state |= 1;
  }
  size_t operator()(size_t n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<size_t>(state % n);
  }
};

}  // namespace kly::fuzz
