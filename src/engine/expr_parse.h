// The expression parser: reads an index key expression and computes its value for the current
// record of a table in one pass, with an operator-precedence parser over two fixed stacks (29
// values, 16 operator entries) that every parse in one engine shares (the engine's expression
// context; another engine has its own). Nothing is compiled or kept: every key is parsed again
// from its first character. EVAL and TYPE re-enter the parser on the running stacks.
//
// Lifetime of a result: the returned cell lives in the engine's value stack and stays valid until
// the engine's next expr_eval or expr_parse; a character result's text lies in the engine's string
// space (or, for FIELD, in the table header) and stays valid until its next expr_eval. Consumers
// go by chars.length: the text is not necessarily terminated after it.
#pragma once

#include <cstdint>

#include "engine/dbf_table.h"
#include "engine/value.h"

namespace kly::engine {

class Engine;
struct ExprContext;

// Options of expr_parse (no caller in this program sets them).
inline constexpr uint16_t kParseNoEquals = 1u << 13;   // "=" and "==" are not operators
inline constexpr uint16_t kParseCommaList = 1u << 15;  // "," separates values at top level

// Makes table the current table of the engine's parser (null allowed, as for TYPE of a text that
// names no field: then every field name raises 0x12C1), empties both stacks and the string space,
// and parses text with no options. When end_out is given, the
// expression ends quietly at the first character that cannot continue it and *end_out receives
// that position (after any blanks skipped); otherwise such a character raises. An expression of
// blanks only yields a cell of type 0. Errors are raised (codes 0x4002..0x404D, 0x12C1, 0x12C2).
// REQUIRES: text is zero-terminated; a table given was opened through engine.
const Value* expr_eval(Engine& engine, const char* text, const char** end_out, DbfTable* table);

// Parses text on the running stacks, above whatever they hold, and returns the top value cell.
// The parser's own state is saved and restored, on errors too. Does not empty the string space.
// REQUIRES: text is zero-terminated; an expr_eval in this engine has set the current table.
const Value* expr_parse(Engine& engine, const char* text, const char** end_out, uint16_t options);

// EVAL and TYPE: evaluates text[0..len) (up to a zero byte) as a nested expression with no end
// position on the context's running stacks and returns its value; the value stack top is
// restored, on errors too. A text of blanks gives a value of type 0.
Value expr_nested_eval(ExprContext& cx, const char* text, int len);

// The engine's stack depths, for checks in tests: values above the base, operator entries.
int expr_value_depth(Engine& engine);
int expr_operator_depth(Engine& engine);

}  // namespace kly::engine
