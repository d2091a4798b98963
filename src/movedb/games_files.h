// The games files beside a notebook: NAME.GMS, one row per kept game (an id, which is its record
// number; a hash of the whole game for finding it again; the Seven Tag Roster as fields; its
// number of half-moves and where the rest of it lies), its index NAME.GMX on the hash, and
// NAME.GML, a stream of 254-character rows holding, game after game, what the fields do not: the
// order of the tags and every other tag, the termination marker when it is not the Result tag's,
// the start of a set-up game and the packed main line (game_moves.h). docs/formats.md gives the
// layout byte by byte. The tables are dBASE III tables of the engine, opened, mended, journaled
// and closed as the notebook's own are; the notebook's four files know nothing of them.
//
// Order of writes: kept games wait in memory until commit(), which the import calls after the
// batch's notes and moves are committed; it writes and syncs their stream text, then writes and
// syncs their rows. So a row never reaches the disk before its moves or its text; a stop can leave
// stream text no row points at, which the next game's text follows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/dbf_table.h"
#include "engine/engine.h"
#include "movedb/database.h"
#include "movedb/db_messages.h"
#include "movedb/kept_game.h"
#include "movedb/schema.h"
#include "movedb/table_hold.h"

namespace kly::movedb {

extern const TableDef kGamesTable;   // HASH EVENT SITE DATE ROUND WHITE BLACK RESULT PLIES DATAAT DATALEN
extern const TableDef kStreamTable;  // DATA

inline constexpr int kStreamRowWidth = 254;
inline constexpr int kRosterTags = 7;
// The Seven Tag Roster in its order, and the width of each one's field.
extern const char* const kRosterNames[kRosterTags];
extern const int kRosterWidths[kRosterTags];

struct GamesPaths {
  std::string games;        // base + ".GMS"
  std::string games_index;  // base + ".GMX"
  std::string stream;       // base + ".GML"
};

GamesPaths games_paths(const DatabasePaths& notebook);

// What a games row tells without its stream text: for lists.
struct GameSummary {
  uint32_t id = 0;
  std::string roster[kRosterTags];  // the fields, trailing blanks dropped
  int plies = 0;
};

class GamesFiles {
 public:
  GamesFiles(engine::Engine& engine, DbMessages& messages) : engine_(engine), messages_(messages) {}
  ~GamesFiles();  // closes quietly
  GamesFiles(const GamesFiles&) = delete;
  GamesFiles& operator=(const GamesFiles&) = delete;

  // Whether the games table of the notebook exists.
  static bool exist(engine::Engine& engine, const DatabasePaths& notebook);

  // Opens the games files of the notebook; with create, makes missing ones first (each built
  // under a temporary name and renamed into place, the stream first). Engine errors are raised.
  void open(const DatabasePaths& notebook, bool create);
  // Commits and closes both tables (each synced, its journal removed, its clean-close mark
  // written). Raises the first failure; both are closed in any case.
  void close();
  bool is_open() const { return static_cast<bool>(games_); }

  // Number of games kept (rows of the games table).
  uint32_t count() const;

  // Keeps the game unless an equal one (same tags in the same order, termination, start and moves)
  // is kept already or waits for the commit: returns the id it will have, 0 for a duplicate,
  // kTooLong for a game whose text would pass 99,999 characters. The game waits in memory for
  // commit(), which writes it; close() drops what still waits.
  static constexpr uint32_t kTooLong = 0xFFFFFFFF;
  uint32_t keep(const KeptGame& game);
  // The id of a kept game equal to game (one waiting for the commit included), or 0.
  uint32_t find(const KeptGame& game);
  // Writes the games waiting and makes them durable: their stream text written and synced, then
  // their rows written and synced. REQUIRES: their moves committed to the notebook before.
  void commit();

  // Reads a kept game whole; false with the problem when its row or its stream text is damaged.
  // With places, also each move's place among its position's legal moves (game_moves.h).
  bool read(uint32_t id, KeptGame& game, std::string& problem,
            std::vector<uint16_t>* places = nullptr);
  // The fields of one row.
  GameSummary summary(uint32_t id);
  // The stream text of one game (false when its place lies outside the stream).
  bool stream_text(uint32_t id, std::string& text);

  // Bumped by every commit that wrote games: caches built from them (games_positions.h) compare it.
  uint64_t generation() const { return generation_; }

 private:
  struct Pending {
    std::string key, text;
    std::string roster[kRosterTags];
    size_t plies = 0;
  };

  void append_stream(const std::string& text);
  std::string read_stream(uint64_t at, size_t length);

  engine::Engine& engine_;
  DbMessages& messages_;
  GamesPaths paths_;
  engine::Table games_;
  engine::Table stream_;
  TableHold games_hold_;
  TableHold stream_hold_;
  uint64_t stream_end_ = 0;  // where the next game's text goes
  uint64_t generation_ = 0;
  std::vector<Pending> pending_;  // kept, waiting for commit()
};

// The stream text and the hash key of a game, as keep() stores them (for tests and tools).
std::string game_stream_text(const KeptGame& game, std::string roster[kRosterTags]);
std::string game_hash_key(const KeptGame& game);

}  // namespace kly::movedb
