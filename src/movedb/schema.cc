#include "movedb/schema.h"

namespace kly::movedb {

namespace {

// A character field in the 32-byte descriptor layout: name zero-padded to 11 bytes, "C", four
// zero bytes, the width, decimal count 0 and fourteen zero bytes.
constexpr engine::FieldDescriptor text_field(const char* name, uint8_t width) {
  engine::FieldDescriptor d{};
  for (int i = 0; i < 10 && name[i] != '\0'; ++i) d.name[i] = name[i];
  d.type = 'C';
  d.width = width;
  d.decimals = 0;
  return d;
}

constexpr engine::FieldDescriptor kMovesFields[10] = {
    text_field("FRS", 64), text_field("TURN", 1), text_field("SRC", 2),  text_field("DST", 2),
    text_field("DN", 10),  text_field("AN", 6),   text_field("PM", 1),   text_field("PC", 1),
    text_field("FLAG", 5), text_field("NOTENUM", 5),
};

constexpr engine::FieldDescriptor kNotesFields[3] = {
    text_field("NOTENUM", 5),
    text_field("LINENUM", 1),
    text_field("TEXT", 30),
};

}  // namespace

const TableDef kMovesTable = {".DBF", ".NDX", 0, "FRS+TURN+SRC+DST", kMovesKeyLength, 10,
                              kMovesFields};
const TableDef kNotesTable = {".TXT", ".NTX", 0, "NOTENUM+LINENUM", kNotesKeyLength, 3,
                              kNotesFields};

}  // namespace kly::movedb
