// The two tables of a database as constant data: their field descriptors, index key expressions
// and key lengths, the file extensions, the texts of the header rows, and the row image of the
// notes table. A moves row image is the front of a chess::MoveRecord.
#pragma once

#include <cstdint>

#include "engine/dbf_table.h"
#include "movedb/note.h"

namespace kly::movedb {

struct TableDef {
  const char* table_extension;
  const char* index_extension;
  uint16_t key_type;           // 0: character keys
  const char* key_expression;
  int key_length;
  int field_count;
  const engine::FieldDescriptor* fields;
};

extern const TableDef kMovesTable;  // FRS TURN SRC DST DN AN PM PC FLAG NOTENUM
extern const TableDef kNotesTable;  // NOTENUM LINENUM TEXT

inline constexpr int kMovesKeyLength = 69;
inline constexpr int kNotesKeyLength = 6;
inline constexpr int kBoardStringLength = 64;

// The descriptive text of both header rows (" KLY v1.02 " cut to the ten characters of DN).
inline constexpr const char* kHeaderRowText = " KLY v1.02 ";

// A notes row as the engine exchanges it: each field zero-terminated, width plus one. A row holds
// one line of a note.
struct NoteRow {
  char NOTENUM[6];
  char LINENUM[2];
  char TEXT[kNoteWidth + 1];
};
static_assert(sizeof(NoteRow) == 6 + 2 + 31);

// The first character of FRS (moves) or NOTENUM (notes) in a row that belongs to nothing.
inline constexpr char kFreeMark = '~';

}  // namespace kly::movedb
