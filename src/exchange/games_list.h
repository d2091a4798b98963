// The kept games through a position as the tool prints them: the counts and scores of each next
// move (from the side to move) and of the position, and the games (id, White, Black, result,
// date, event), as text or as one JSON object for scripts.
#pragma once

#include <string>
#include <vector>

#include "chess/full_rules.h"
#include "movedb/games_files.h"
#include "movedb/games_positions.h"

namespace kly::exchange {

struct GamesListing {
  chess::Position pos;
  movedb::PositionGames found;
  std::vector<movedb::GameSummary> games;  // of found.ids, in that order
};

// Looks the position up (the index built or brought up to date first). Engine errors go to the
// caller's error frame.
GamesListing list_games(movedb::GamesFiles& games, movedb::GamesPositions& index,
                        const chess::Position& pos);

// "12 games: +5 =4 -3 (54%)": a score as one short text.
std::string score_text(const movedb::Score& s);

std::string games_list_text(const GamesListing& listing);
std::string games_list_json(const GamesListing& listing);

}  // namespace kly::exchange
