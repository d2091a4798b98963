// Field values: one field of the current record as a value cell, looked up by number or by name,
// and a whole record as a row image (the fields in order, C as text plus zero, D int32 YYYYMMDD,
// L int16, M int32 block, N double). Texts that do not read as numbers give 0, never an error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/dbf_table.h"
#include "engine/value.h"

namespace kly::engine {

// A null table raises 0x12C1; a number not below the field count raises 0x12C2.
const FieldDescriptor& field_descriptor(const DbfTable* t, int field);
// The first field whose name equals name without regard to ASCII case; none raises 0x12C2.
int field_index(const DbfTable* t, const char* name);
// Converts a field of the current record. A type letter other than 0 must match (0x12C3); a field
// type outside C D L M N raises 0x12C4. The cell and its text live until the next call.
const Value& field_value(DbfTable* t, int field, char type);
// Offset of a field's data within the record, counted after the deletion flag.
uint16_t field_offset(const FieldDescriptor& d);
// Room a field takes in a row image.
size_t field_row_size(const FieldDescriptor& d);
// Bytes of a whole row image for the table.
size_t dbf_row_size(const DbfTable& t);

void dbf_get_row(DbfTable* t, void* row);
void dbf_put_row(DbfTable* t, const void* row);

}  // namespace kly::engine
