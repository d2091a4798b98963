// Import: every move of every game in game files, variations included, stored in an open
// database as a typed move is stored (ADDAMOVE), with comments as notes. Each game is read whole
// against the board first; a game that cannot be read is reported with its file and line and
// stores nothing. A move already in the database is left as it is (and keeps its note); a new
// or note-less move gets the comment after it as its note. Changes are committed once per game.
#pragma once

#include <cstdio>
#include <string>

#include "movedb/database.h"
#include "notation/workspace.h"
#include "pgn/game_replay.h"

namespace kly::pgn {

struct ImportStats {
  long games = 0;           // games stored
  long moves_stored = 0;    // new rows (moves and result entries)
  long moves_present = 0;   // moves that were already in the database
  long notes_written = 0;
  long notes_cut = 0;       // comments cut to fit a note
  long games_skipped = 0;
};

class Importer {
 public:
  // Reports (skipped games, cut comments, progress) go to report.
  Importer(movedb::Database& db, std::FILE* report);

  // Imports one file's text; `name` is used in reports. Returns false when the database failed
  // (error says why): the import must stop then.
  bool import_text(const std::string& name, const std::string& text, std::string& error);

  const ImportStats& stats() const { return stats_; }

  // Commit once per game (the default), or only once at the end of each file (for measuring
  // what the per-game commits cost).
  void set_commit_per_game(bool on) { commit_per_game_ = on; }

 private:
  // Stores one game's moves and notes with commits deferred, then commits them (per game).
  bool store_game(const ReadLine& read, std::string& failure);
  bool commit(std::string& failure);
  void store_line(const ReadLine& line);
  void store_entry(chess::MoveRecord& rec, const std::string& note, int line);
  void write_note(chess::MoveRecord& rec, const std::string& note, int line);

  movedb::Database& db_;
  std::FILE* report_;
  notation::Workspace ws_;
  ImportStats stats_;
  std::string file_;
  bool commit_per_game_ = true;
  bool notes_changed_ = false;  // since the last commit
};

}  // namespace kly::pgn
