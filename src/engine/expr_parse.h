// The expression parser: reads an index key expression and computes its value for the current
// record of a table in one pass, with an operator-precedence parser over two fixed stacks (29
// values, 16 operator entries) shared by all parses. Nothing is compiled or kept: every key is
// parsed again from its first character. EVAL and TYPE re-enter the parser on the running stacks.
//
// Lifetime of a result: the returned cell lives in the value stack and stays valid until the next
// expr_eval or expr_parse; a character result's text lies in the string space (or, for FIELD, in
// the table header) and stays valid until the next expr_eval. Consumers go by chars.length: the
// text is not necessarily terminated after it.
#pragma once

#include <cstdint>

#include "engine/dbf_table.h"
#include "engine/value.h"

namespace kly::engine {

// Options of expr_parse (no caller in this program sets them).
inline constexpr uint16_t kParseNoEquals = 1u << 13;   // "=" and "==" are not operators
inline constexpr uint16_t kParseCommaList = 1u << 15;  // "," separates values at top level

// Makes table the current table (null allowed: then every field name raises 0x12C1), empties both
// stacks and the string space, and parses text with no options. When end_out is given, the
// expression ends quietly at the first character that cannot continue it and *end_out receives
// that position (after any blanks skipped); otherwise such a character raises. An expression of
// blanks only yields a cell of type 0. Errors are raised (codes 0x4002..0x404D, 0x12C1, 0x12C2).
// REQUIRES: text is zero-terminated.
const Value* expr_eval(const char* text, const char** end_out, DbfTable* table);

// Parses text on the running stacks, above whatever they hold, and returns the top value cell.
// The parser's own state is saved and restored, on errors too. Does not empty the string space.
// REQUIRES: text is zero-terminated; an expr_eval has set the current table.
const Value* expr_parse(const char* text, const char** end_out, uint16_t options);

// The table whose current record supplies field values (set by expr_eval).
DbfTable* expr_current_table();

// EVAL and TYPE: evaluates text[0..len) (up to a zero byte) as a nested expression with no end
// position and returns its value; the value stack top is restored, on errors too. A text of
// blanks gives a value of type 0.
Value expr_nested_eval(const char* text, int len);

// Stack depths, for checks in tests: values above the base, operator entries.
int expr_value_depth();
int expr_operator_depth();

}  // namespace kly::engine
