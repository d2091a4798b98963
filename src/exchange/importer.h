// Import: every move of every game in game files, variations included, stored in an open
// database as a typed move is stored (ADDAMOVE), with comments (and annotation glyphs) as notes
// in code page 437. A game is read whole against the board first; a move that cannot be read
// ends its own line, whose earlier moves are stored, and is reported with file, line and move
// number. Each game's main line is stored before its variations, and each variation before the
// ones that follow it, so that the order moves were stored in gives the file's main lines and
// variation order back (export's storage order). A move already in the database keeps its row; a
// new or note-less move gets the comment after it as its note, and a move with a note gets the
// comment joined after it (note_merge.h) unless the note holds its words already. Changes
// are committed once per batch of games (kGamesPerCommit) and at the end of each file: the
// batch's notes are written and synced first, then its moves are given their note numbers and
// synced, so a moves row never points at note rows the disk does not hold. What has no place in
// a notebook is counted by kind.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "movedb/database.h"
#include "movedb/games_files.h"
#include "movedb/notes_store.h"
#include "notation/workspace.h"
#include "pgn/game_replay.h"

namespace kly::exchange {

struct ImportStats {
  long games = 0;          // games stored (wholly or in part)
  long moves_stored = 0;   // new rows (moves and result entries)
  long moves_present = 0;  // moves that were already in the database
  long notes_written = 0;
  long notes_cut = 0;  // comments cut to fit a note
  long games_skipped = 0;
  long games_kept = 0;        // games added to the games files
  long games_duplicate = 0;   // games the notebook kept already: skipped whole
  long games_too_long = 0;    // games whose text is too long to keep (their moves are stored)
  bool keeping_games = false; // tags and results go into the games files
  long lines_stopped = 0;  // lines ended early by a move that could not be read
  long games_damaged = 0;  // games whose move text stopped making sense part way
  // Not kept, by kind.
  long tags = 0;                         // tag pairs (a game's SetUp and FEN are kept)
  long results = 0;                      // game results 1-0, 0-1, 1/2-1/2
  long lead_comments = 0;                // comments before a line with no move read
  long comments_unused = 0;              // comments of moves that already had a note (not
                                         // joined: no longer made by the import)
  long comments_present = 0;             // comments whose words the move's note holds already
  long notes_joined = 0;                 // comments joined to the note the move had
  long notes_join_cut = 0;               // of them, those cut at the note's 13 lines
  long characters_replaced = 0;          // characters code page 437 has no glyph for ("?")
  std::map<std::string, long> commands;  // "[%clk ...]" -> "%clk"
  // Ambiguous moves read as the one candidate that lets the rest of the line be played:
  // "rep.pgn:45: 12. Nd7 read as Nbd7 (QN-Q2)".
  std::vector<std::string> resolved;

  // Whether anything of the games' moves was not stored.
  bool moves_lost() const { return games_skipped > 0 || lines_stopped > 0 || games_damaged > 0; }
};

class Importer {
 public:
  // Reports (skipped games, stopped lines, cut comments, progress) go to report.
  Importer(movedb::Database& db, std::FILE* report, const pgn::ReadOptions& options = {});

  // Imports one file's text; `name` is used in reports. Returns false when the database failed
  // (error says why): the import must stop then.
  bool import_text(const std::string& name, const std::string& text, std::string& error);

  const ImportStats& stats() const { return stats_; }

  // Keeps every game read in the games files given (open; they outlive the importer), committed
  // after the moves of its batch; a game they hold already is skipped whole.
  void keep_games(movedb::GamesFiles* games) {
    games_ = games;
    stats_.keeping_games = games != nullptr;
  }

  // Games stored between two commits. Each commit waits for the disk twice (notes, then moves):
  // with 100 games of some 70 moves that is a few milliseconds per 7,000 moves, well under a
  // tenth of the import's time (bench_pgn), while a crash loses at most the games of one batch,
  // which running the import again stores.
  static constexpr int kGamesPerCommit = 100;

  // Commit once per batch of games (the default), or only once at the end of each file (for
  // measuring what the batch commits cost).
  void set_commit_per_batch(bool on) { commit_per_batch_ = on; }

 private:
  // Stores one game's moves with commits deferred and queues its notes; commits the batch once
  // it holds kGamesPerCommit games.
  bool store_game(const pgn::ReadLine& read, const pgn::PgnGame& game, bool& duplicate,
                  std::string& failure);
  // Gives the queued notes to their moves (save_new_notes) and commits the moves table.
  bool commit(std::string& failure);
  void store_tree(const pgn::ReadLine& root);
  void store_entry(chess::MoveRecord& rec, const std::string& note, int line);
  // Joins the comment to the note the move has (stored, or waiting for the commit).
  void join_to_note(chess::MoveRecord& existing, const std::string& note, int line);
  // Wraps the comment into a note for the move, given at the next commit.
  void queue_note(const chess::MoveRecord& rec, const std::string& note, int line);

  movedb::Database& db_;
  movedb::GamesFiles* games_ = nullptr;
  std::FILE* report_;
  pgn::ReadOptions options_;
  notation::Workspace ws_;
  ImportStats stats_;
  std::string file_;
  bool commit_per_batch_ = true;
  int games_pending_ = 0;                      // games stored since the last commit
  std::vector<movedb::NewNote> pending_notes_;  // notes to give at the next commit
  std::unordered_set<std::string> noted_keys_;  // the keys of their moves
};

// The summary lines of an import, as the tool prints them.
std::string import_summary(const ImportStats& s);

}  // namespace kly::exchange
