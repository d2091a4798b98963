// Giving out note numbers that no note and no move uses. The counter in the "W" header row is
// only a hint: a notes table written by another program, or kept beside a new moves table, can
// hold numbers past it, and so can moves rows. A new number is one past the greatest of the
// counter, every number a moves row holds and every number in the notes index.
#pragma once

#include <cstdint>

#include "movedb/database.h"

namespace kly::movedb {

inline constexpr uint32_t kHighestNoteNumber = 0xFFFFF;  // five hexadecimal digits

// The value of a five-character note number; -1 when it is not five hexadecimal digits.
long note_number_value(const char* text);

// Records that a moves row now holds this NOTENUM (called by PUTMOVE).
void note_number_stored(Database& db, const char* notenum);

// The greatest note number that any moves row holds (the counter row included) or that the notes
// index holds. The moves table is read through once per opening; PUTMOVE keeps the result up
// to date. Moves the current row of both tables.
uint32_t highest_note_in_use(Database& db);

}  // namespace kly::movedb
