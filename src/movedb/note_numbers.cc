#include "movedb/note_numbers.h"

#include <algorithm>

#include "engine/field_value.h"
#include "engine/ndx_position.h"
#include "movedb/row_access.h"

namespace kly::movedb {

namespace {

// Where NOTENUM lies in a moves record, counted after the deletion flag: the last field.
int moves_notenum_offset() {
  int offset = 0;
  for (int i = 0; i + 1 < kMovesTable.field_count; ++i) offset += kMovesTable.fields[i].width;
  return offset;
}

uint32_t highest_in_moves(engine::DbfTable& t) {
  static const int offset = moves_notenum_offset();
  uint32_t highest = 0;
  const uint32_t count = engine::dbf_record_count(t);
  for (uint32_t r = 1; r <= count; ++r) {
    engine::dbf_goto(t, static_cast<int32_t>(r), 0);
    const auto* rec = reinterpret_cast<const char*>(engine::dbf_read_record(t));
    const long v = note_number_value(rec + offset);
    if (v > 0) highest = std::max(highest, static_cast<uint32_t>(v));
  }
  return highest;
}

// Free rows ("~") sort after every number, so the greatest number is the last row before them;
// rows whose NOTENUM is no number (from another program) are stepped over.
uint32_t highest_in_notes(Database& db) {
  engine::DbfTable& t = notes_table(db);
  if (SEEKNOTE(db, "~") != 0) {
    engine::dbf_go(t, -1, 1);
  } else {
    engine::dbf_go(t, 0, 2);
  }
  while (engine::dbf_status(t) == engine::kOnRecord) {
    const long v = note_number_value(reinterpret_cast<const char*>(engine::dbf_read_record(t)));
    if (v >= 0) return static_cast<uint32_t>(v);
    engine::dbf_go(t, -1, 1);
  }
  return 0;
}

}  // namespace

long note_number_value(const char* text) {
  long v = 0;
  for (int i = 0; i < 5; ++i) {
    const char c = text[i];
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return -1;
    }
    v = v * 16 + d;
  }
  return v;
}

void note_number_stored(Database& db, const char* notenum) {
  TableFacts& facts = db.facts();
  if (!facts.highest_move_note_known) return;
  const long v = note_number_value(notenum);
  if (v > 0) facts.highest_move_note = std::max(facts.highest_move_note, static_cast<uint32_t>(v));
}

uint32_t highest_note_in_use(Database& db) {
  TableFacts& facts = db.facts();
  if (!facts.highest_move_note_known) {
    facts.highest_move_note = highest_in_moves(moves_table(db));
    facts.highest_move_note_known = true;
  }
  return std::max(facts.highest_move_note, highest_in_notes(db));
}

}  // namespace kly::movedb
