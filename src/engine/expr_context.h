// The expression language's working state, one per engine: the parser's two fixed stacks and its
// position in the text, the current table and record, the string space every character value of
// an evaluation takes its text from, the conversion buffer, and the video-mode query ISCOLOR asks.
// The engine owns it, so two engines evaluate side by side without touching each other's state.
#pragma once

#include <cstdint>

#include "engine/expr_funcs.h"
#include "engine/expr_strings.h"
#include "engine/value.h"

namespace kly::engine {

class Engine;
struct DbfTable;

inline constexpr int kExprValueCells = 30;  // the base cell is never written: 29 values at most
inline constexpr int kExprOperatorEntries = 16;

// One entry of the operator stack (its meaning: expr_parse.cc).
struct ExprOperatorEntry {
  uint8_t kind;        // operator number, a call or the bottom marker of a parse
  uint8_t precedence;  // bits 0-5 compared; bits 6-7 the operator's attributes
  uint8_t count;       // values on the value stack that belong to this entry
  uint8_t function;    // call entries: the function number; else copied from below
};

struct ExprContext {
  explicit ExprContext(Engine& owner) : engine(owner) {}
  ExprContext(const ExprContext&) = delete;
  ExprContext& operator=(const ExprContext&) = delete;

  Engine& engine;  // its clock answers DATE and TIME

  // The parser: both stacks and the state of the parse in progress.
  Value values[kExprValueCells];
  int value_top = 0;  // index of the most recent value; 0 is the base
  ExprOperatorEntry ops[kExprOperatorEntries];
  int op_top = -1;
  const char* pos = nullptr;
  const char* end = nullptr;
  bool operand_seen = false;
  bool end_wanted = false;
  uint16_t options = 0;
  // The table whose current record supplies field values (set by expr_eval; may be null).
  DbfTable* table = nullptr;
  // The current record's bytes, read at the first character field an evaluation uses; nothing
  // moves the table during an evaluation.
  const uint8_t* record = nullptr;

  StringSpace strings;
  ConversionBuffer conversion;
  VideoModeQuery video_mode = nullptr;  // none: the colour EGA
};

}  // namespace kly::engine
