// What the operators of the expression language do to values: comparisons, joins of texts,
// arithmetic on numbers and dates, logic. Each binary operation replaces its left operand's cell
// by the result; new texts come from the string space. Operands are already resolved (no names).
#pragma once

#include <cstdint>

#include "engine/value.h"

namespace kly::engine {

class StringSpace;

// A value passes a type mask when mask & type & 0x3F is not zero; otherwise 0x4002.
inline constexpr uint16_t kMaskAny = 0x3F;
inline constexpr uint16_t kMaskNDLC =
    kValueNumeric | kValueDate | kValueLogical | kValueCharacter;
inline bool passes(const Value& v, uint16_t mask) { return (mask & v.type & 0x3F) != 0; }
void require(const Value& v, uint16_t mask);  // raises 0x4002 when v does not pass

enum class Operation : uint8_t {
  kNone,        // punctuation: "(", ")", ",", "[", "]" (0x4005 when applied)
  kAlias,       // "->" (0x4010 when applied)
  kCompare,     // with a result mask, see below
  kContained,   // "$"
  kAdd,         // "+" add or join
  kSubtract,    // "-" subtract or join with the left text's trailing blanks moved to the end
  kMultiply,
  kDivide,
  kPower,       // "**" and "^"
  kAnd,
  kOr,
  kNot,         // prefix ".NOT." and "!"
};

// Comparison outcomes and the masks of the comparison operators: an operator yields true when its
// mask and the outcome share a bit.
inline constexpr uint8_t kLess = 1, kEqual = 2, kGreater = 4;
inline constexpr uint8_t kBothBlank = 7, kOneBlank = 0;  // date outcomes: every operator true / false

// Outcome of comparing two values of one type (numeric, date, character). Character texts are
// cut to the right text's length first unless exact. Logical operands raise 0x4003.
uint8_t compare_values(const Value& left, const Value& right, bool exact);

// Binary operations (not kNot): the result replaces left; a joined text comes from space.
void apply_binary(StringSpace& space, Operation op, uint8_t compare_mask, bool exact, Value& left,
                  const Value& right);
// Prefix operations: "-" negates a number; ".NOT." and "!" a logical.
void apply_negate(Value& v);
void apply_not(Value& v);

}  // namespace kly::engine
