/*
 * Keeps training cards as rows of a side table beside a notebook, converting between Card values
 * and the packed row image the engine reads and writes. find, save and drop first position on the
 * FRS+TURN index through seek, which raises when the table is not open. save and drop sync the
 * table before returning. A dropped row keeps its bytes except the free mark in its first
 * character, so save can reuse it.
 */
#include "movedb/training_cards.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chess/move_record.h"
#include "engine/dbf_sync.h"
#include "engine/error.h"
#include "engine/error_codes.h"
#include "engine/field_value.h"
#include "engine/file_io.h"
#include "engine/ndx_position.h"
#include "movedb/database_files.h"

namespace kly::movedb {

namespace {

// Names longer than 10 characters keep their first 10, and the unused name bytes stay zero.
constexpr engine::FieldDescriptor field(const char* name, char type, uint8_t width,
                                        uint8_t decimals = 0) {
  engine::FieldDescriptor d{};
  for (int i = 0; i < 10 && name[i] != '\0'; ++i) d.name[i] = name[i];
  d.type = type;
  d.width = width;
  d.decimals = decimals;
  return d;
}

// Widths must agree with TrainingRow's offsets: a character field takes width plus one bytes, so
// FRS spans 0 to 64 and TURN starts at 65.
constexpr engine::FieldDescriptor kTrainingFields[9] = {
    field("FRS", 'C', 64), field("TURN", 'C', 1),   field("SRC", 'C', 2),
    field("DST", 'C', 2),  field("DUE", 'D', 8),    field("IVL", 'N', 5),
    field("REPS", 'N', 4), field("LAPSES", 'N', 4), field("EF", 'N', 4, 2),
};

char* text_at(TrainingRow& row, size_t at) { return reinterpret_cast<char*>(row.bytes + at); }
const char* text_at(const TrainingRow& row, size_t at) {
  return reinterpret_cast<const char*>(row.bytes + at);
}
double number_at(const TrainingRow& row, size_t at) {
  double v;
  std::memcpy(&v, row.bytes + at, sizeof v);
  return v;
}
void put_number(TrainingRow& row, size_t at, double v) { std::memcpy(row.bytes + at, &v, sizeof v); }
int whole(double v) { return static_cast<int>(std::lround(v)); }

// Rebuilds a card from a row image. The key is exactly 64 FRS bytes plus the TURN character, and
// the squares are read as hex text ("15" gives 21). The numbers are rounded to whole values and EF
// is scaled by 100, so 2.50 becomes ease 250.
Card card_of(const TrainingRow& row) {
  Card c;
  c.key = std::string(text_at(row, TrainingRow::kFrs), 64) + text_at(row, TrainingRow::kTurn)[0];
  c.src = static_cast<uint8_t>(std::strtoul(text_at(row, TrainingRow::kSrc), nullptr, 16));
  c.dst = static_cast<uint8_t>(std::strtoul(text_at(row, TrainingRow::kDst), nullptr, 16));
  int32_t due;
  std::memcpy(&due, row.bytes + TrainingRow::kDue, sizeof due);
  c.schedule.due = due;
  c.schedule.interval = whole(number_at(row, TrainingRow::kIvl));
  c.schedule.reps = whole(number_at(row, TrainingRow::kReps));
  c.schedule.lapses = whole(number_at(row, TrainingRow::kLapses));
  const int ease = whole(number_at(row, TrainingRow::kEase) * 100);
  c.schedule.ease = ease < kLowestEase ? kStartEase : ease;  // a blank ease reads as a new card's
  return c;
}

// The inverse of card_of: a key of 64 characters or fewer gets turn W, the squares are written as
// two lower-case hex digits (21 gives "15") and ease 250 is stored as 2.5.
void fill_row(const Card& c, TrainingRow& row) {
  chess::set_field(text_at(row, TrainingRow::kFrs), 64, c.key.substr(0, 64).c_str());
  chess::set_field(text_at(row, TrainingRow::kTurn), 1,
                   c.key.size() > 64 ? c.key.substr(64, 1).c_str() : "W");
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02x", c.src);
  chess::set_field(text_at(row, TrainingRow::kSrc), 2, hex);
  std::snprintf(hex, sizeof hex, "%02x", c.dst);
  chess::set_field(text_at(row, TrainingRow::kDst), 2, hex);
  const int32_t due = c.schedule.due;
  std::memcpy(row.bytes + TrainingRow::kDue, &due, sizeof due);
  put_number(row, TrainingRow::kIvl, c.schedule.interval);
  put_number(row, TrainingRow::kReps, c.schedule.reps);
  put_number(row, TrainingRow::kLapses, c.schedule.lapses);
  put_number(row, TrainingRow::kEase, c.schedule.ease / 100.0);
}

}  // namespace

const TableDef kTrainingTable = {".TRN", ".TRX", 0, "FRS+TURN", kTrainingKeyLength, 9,
                                 kTrainingFields};

TrainingPaths training_paths(const DatabasePaths& paths) {
  const std::string base = notebook_name(paths);
  return {base + kTrainingTable.table_extension, base + kTrainingTable.index_extension};
}

bool training_table_exists(Database& db) {
  return engine::file_exists(db.engine.files(), training_paths(db.paths).table);
}

// close runs inside its own error frame, so a failure raised while closing is taken there instead
// of leaving the destructor.
TrainingCards::~TrainingCards() {
  if (!is_open()) return;
  engine::ErrorFrame frame(db_.engine, 0);
  frame.run([&] { close(); });
}

void TrainingCards::open() {
  if (is_open()) return;
  paths_ = training_paths(db_.paths);
  if (!engine::file_exists(db_.engine.files(), paths_.table))
    make_side_table(db_.engine, paths_.table, paths_.index, kTrainingTable);
  open_side_table(db_, paths_.table, paths_.index, kTrainingTable, table_, hold_);
}

void TrainingCards::close() {
  close_side_table(db_, paths_.table, paths_.index, table_, hold_);
}

bool TrainingCards::seek(const std::string& key) {
  if (!is_open()) engine::raise(engine::kErrNoTable, "training table not open");
  engine::dbf_go(*table_, 1, 0);
  return engine::dbf_seek(*table_, key.c_str()) != 0;
}

std::optional<Card> TrainingCards::find(const std::string& key) {
  if (!seek(key)) return std::nullopt;
  TrainingRow row{};
  engine::dbf_get_row(table_.get(), row.bytes);
  return card_of(row);
}

void TrainingCards::save(const Card& card) {
  // A card with no row takes a freed one, found by seeking the single free-mark character; only
  // when that seek also fails is a new row appended.
  if (!seek(card.key)) {
    const std::string free_mark(1, kFreeMark);
    if (!seek(free_mark)) engine::dbf_append(*table_);
  }
  // fill_row overwrites every field of the row just reached, and the sync commits it before save
  // returns.
  TrainingRow row{};
  engine::dbf_get_row(table_.get(), row.bytes);
  fill_row(card, row);
  engine::dbf_put_row(table_.get(), row.bytes);
  engine::dbf_sync_table(*table_);
}

void TrainingCards::drop(const std::string& key) {
  if (!seek(key)) return;
  TrainingRow row{};
  engine::dbf_get_row(table_.get(), row.bytes);
  row.bytes[TrainingRow::kFrs] = kFreeMark;
  engine::dbf_put_row(table_.get(), row.bytes);
  engine::dbf_sync_table(*table_);
}

std::vector<Card> TrainingCards::all() {
  std::vector<Card> cards;
  if (!is_open()) engine::raise(engine::kErrNoTable, "training table not open");
  engine::dbf_go(*table_, 1, 0);
  TrainingRow row{};
  // Walks every row until the table reports past end, skipping those whose first FRS byte is the
  // free mark.
  while (engine::dbf_status(*table_) != engine::kPastEnd) {
    engine::dbf_get_row(table_.get(), row.bytes);
    if (row.bytes[TrainingRow::kFrs] != kFreeMark) cards.push_back(card_of(row));
    engine::dbf_go(*table_, 1, 1);
  }
  return cards;
}

}  // namespace kly::movedb
