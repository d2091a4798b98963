// Finding the kept games through a position: every position of every kept game's main line, by
// its Polyglot key, with the game and the place of the move the game played next, sorted once so
// that a position's games are one binary search away. Built in memory from the games files
// (every game replayed once; 16 bytes a position, some 1.3 MB per thousand games of 80
// half-moves) and built again when games were kept since (the files' generation). docs/formats.md
// says why it lives in memory rather than in a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chess/full_rules.h"
#include "movedb/games_files.h"

namespace kly::movedb {

// Games, and of them won, drawn and lost, scored for one side.
struct Score {
  int games = 0, wins = 0, draws = 0, losses = 0;
  // Points in percent of the games with a result (wins 1, draws 1/2), -1 when none has one.
  int percent() const;
};

struct NextMoveCount {
  chess::Move move;
  Score score;  // for the side to move at the position
};

struct PositionGames {
  Score total;                          // every game through the position, for the side to move
  std::vector<NextMoveCount> moves;     // by games, most first; ties in legal-move order
  int ended_here = 0;                   // games whose main line ends at the position
  std::vector<uint32_t> ids;            // the games, in id order (each once)
};

class GamesPositions {
 public:
  // Replays every game of the files (open); a game that cannot be read is left out and counted.
  void build(GamesFiles& games);
  // Whether the index was built from the games as they are now.
  bool current(const GamesFiles& games) const {
    return built_ && generation_ == games.generation() && count_ == games.count();
  }
  // Builds when not current.
  void refresh(GamesFiles& games) {
    if (!current(games)) build(games);
  }

  PositionGames games_through(const chess::Position& pos) const;

  size_t positions() const { return entries_.size(); }
  long unreadable() const { return unreadable_; }

 private:
  struct Entry {
    uint64_t key;
    uint32_t id;
    uint16_t ply;
    uint16_t next;  // the next move's place among the legal moves, kNoNext at the game's end
  };
  static constexpr uint16_t kNoNext = 0xFFFF;

  std::vector<Entry> entries_;
  std::vector<int8_t> white_scores_;  // by id: 2, 1, 0, or -1 for no result
  bool built_ = false;
  uint64_t generation_ = 0;
  uint32_t count_ = 0;
  long unreadable_ = 0;
};

}  // namespace kly::movedb
