// The tool's hold on a database: opening it by name (creating it with its header rows when
// asked), or, for the commands that only read, opening it where it lies without writing to it,
// or through a private copy of its four files when that cannot be (another program has it open,
// or it needs a mend), so that nothing is ever written to it; error lines
// of the database routines sent to standard error, engine errors turned into one plain message,
// and closing it. An open that fails leaves nothing open.
#pragma once

#include <memory>
#include <string>

#include "chess/game_state.h"
#include "movedb/database.h"
#include "movedb/db_messages.h"
#include "movedb/games_files.h"
#include "movedb/read_in_place.h"

namespace kly::exchange {

// Writes the database routines' error lines to standard error (without the key prompt).
class StderrMessages : public movedb::DbMessages {
 public:
  void show_error(const char* text) override;
  void clear_messages() override {}
  void show_notice(const char* text) override;

  // Said before each notice while not empty (what the notice is about).
  std::string context;
};

class DbSession {
 public:
  explicit DbSession(engine::Engine& engine);
  ~DbSession();  // closes the database when still open, quietly

  // Opens the database of the name; with create, makes a missing one first. False with the
  // reason in error (a missing database, or one whose files cannot be read as a database).
  bool open(const std::string& name, bool create, std::string& error);
  // Opens a copy of the database's files taken now, in a private folder removed by close (or
  // when the program is stopped by SIGINT, SIGTERM or SIGHUP).
  // The notebook itself is only read. False with the reason, as open.
  bool open_copy(const std::string& name, std::string& error);
  // Opens the database to read only: where it lies when no other program holds it and opening
  // it needs no mend (movedb/read_in_place.h; other programs cannot open it to write until
  // close), else through a private copy as open_copy. False with the reason, as open.
  bool open_to_read(const std::string& name, std::string& error);
  // Whether the database open now is read where it lies (open_to_read found it so).
  bool reads_in_place() const { return in_place_; }
  // Whether open(name, ...) would find the database.
  bool exists(const std::string& name);
  // Closes both tables (everything pending is written); false with the reason.
  bool close(std::string& error);

  // Opens the games files beside the open notebook (games_files.h); with create, makes them when
  // missing. Without create and without games files, true with games() null. False with the
  // reason.
  bool open_games(bool create, std::string& error);
  // The open games files, or null.
  movedb::GamesFiles* games() { return games_.get(); }

  movedb::Database& db() { return db_; }
  chess::GameState& game() { return game_; }

 private:
  StderrMessages messages_;
  movedb::Database db_;
  std::unique_ptr<chess::MoveRecord[]> move_list_;
  std::unique_ptr<chess::MoveRecord[]> alternates_;
  chess::GameState game_;
  std::unique_ptr<movedb::GamesFiles> games_;
  movedb::ReadHolds read_holds_;  // the shared holds of open_to_read's tables
  bool in_place_ = false;
  std::string copy_folder_;  // the private folder of open_copy, "" when none
  int copy_guard_ = -1;      // its slot among the folders removed on a stop (copy_cleanup.h)
};

}  // namespace kly::exchange
