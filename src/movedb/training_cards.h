// The training table NAME.TRN (index NAME.TRX on FRS+TURN), kept beside a notebook's four files:
// one row per card, a card being a position where the player is to move (the moves table's
// position key, FRS and TURN) with the move expected there (SRC, DST) and its schedule (DUE,
// IVL, REPS, LAPSES, EF; review_schedule.h). The table is made empty when missing (a notebook
// without one trains as new), opened, mended and closed as the notebook's own tables are, and
// each change is committed before the call returns, so a stopped program keeps every answer
// completed. Nothing here touches the notebook's four files. A dropped card's row is freed ("~"
// as the first character of FRS) and reused by the next new card. Engine errors are raised to
// the caller's error frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/dbf_table.h"
#include "movedb/database.h"
#include "movedb/review_schedule.h"
#include "movedb/schema.h"
#include "movedb/table_hold.h"

namespace kly::movedb {

extern const TableDef kTrainingTable;  // FRS TURN SRC DST DUE IVL REPS LAPSES EF
inline constexpr int kTrainingKeyLength = 65;

// A row image as the engine exchanges it (field_value.h): the character fields zero-terminated,
// width plus one; the date as a 32-bit YYYYMMDD number (0 blank), the numbers as doubles; packed.
struct TrainingRow {
  static constexpr size_t kFrs = 0, kTurn = 65, kSrc = 67, kDst = 70, kDue = 73, kIvl = 77,
                          kReps = 85, kLapses = 93, kEase = 101, kSize = 109;
  unsigned char bytes[kSize];
};

struct Card {
  std::string key;  // board string + "W" or "B"
  uint8_t src = 0, dst = 0;  // the expected move's squares
  CardSchedule schedule;
};

// The two files of a notebook's training table, from the notebook's paths.
struct TrainingPaths {
  std::string table, index;
};
TrainingPaths training_paths(const DatabasePaths& paths);
// Whether the notebook of db.paths has a training table.
bool training_table_exists(Database& db);

class TrainingCards {
 public:
  // REQUIRES: db outlives this object; db.paths names the notebook.
  explicit TrainingCards(Database& db) : db_(db) {}
  ~TrainingCards();
  TrainingCards(const TrainingCards&) = delete;
  TrainingCards& operator=(const TrainingCards&) = delete;

  // Opens the table, making it first when it is missing.
  void open();
  // Writes everything back and closes (the clean-close mark after a whole close); raises the
  // first failure. Nothing when not open.
  void close();
  bool is_open() const { return table_ != nullptr; }

  // The card of a position, if there is one.
  std::optional<Card> find(const std::string& key);
  // Writes the card (its row rewritten, or a free row taken, or a row appended) and commits.
  void save(const Card& card);
  // Frees the card's row and commits; nothing when there is none.
  void drop(const std::string& key);
  // Every card, in key order.
  std::vector<Card> all();

 private:
  bool seek(const std::string& key);
  Database& db_;
  TrainingPaths paths_;
  engine::Table table_;
  TableHold hold_;
};

}  // namespace kly::movedb
