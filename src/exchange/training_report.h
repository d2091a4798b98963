// What the training table says about a repertoire: for one side, per first move stored at the
// starting position, the positions below it where that side is to move with a stored answer
// (the cards it can be asked), how many of them the training table knows, how many are new,
// and how many known ones are due today (or earlier) and within the next seven days. A position
// reached under two first moves counts under both; under one first move it counts once however
// many lines reach it. Reading only: a notebook without a training table reports every card new.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "movedb/database.h"

namespace kly::exchange {

struct TrainingCounts {
  long cards = 0;      // positions to answer
  long known = 0;      // of them, cards the training table holds for the expected move
  long due_today = 0;  // known cards due today or earlier
  long due_week = 0;   // known cards due within seven days from today (those due today included)
  long new_cards() const { return cards - known; }
};

struct FirstMoveTraining {
  std::string move;  // the first move in algebraic notation
  TrainingCounts counts;
};

struct TrainingReport {
  bool white = true;
  int32_t today = 0;  // YYYYMMDD, from the engine's clock
  std::vector<FirstMoveTraining> first_moves;  // in stored order, the main line first
  TrainingCounts total;  // every position once
};

// REQUIRES: db open. Engine errors are raised (an unreadable row or training table).
TrainingReport training_report(movedb::Database& db, bool white);

std::string training_text(const TrainingReport& r, const std::string& notebook);
std::string training_json(const TrainingReport& r, const std::string& notebook);

}  // namespace kly::exchange
