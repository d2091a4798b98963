// Error codes raised by the expression language: the parser, the operators and the built-in
// functions. Field lookups add the field layer's 0x12C1 and 0x12C2 (engine/error_codes.h).
#pragma once

#include <cstdint>

namespace kly::engine {

inline constexpr uint16_t kErrExprType = 0x4002;          // operand or argument of the wrong type
inline constexpr uint16_t kErrExprLogicalCompare = 0x4003;
inline constexpr uint16_t kErrExprDateArith = 0x4004;     // numeric - date, date + date, out of range
inline constexpr uint16_t kErrExprPunctApplied = 0x4005;  // ( ) , [ ] applied as an operation
inline constexpr uint16_t kErrExprTwoOperands = 0x4006;   // A B
inline constexpr uint16_t kErrExprNoOperand = 0x4007;
inline constexpr uint16_t kErrExprEndsEarly = 0x4008;     // A+, or ()
inline constexpr uint16_t kErrExprCallNotName = 0x400B;   // ( after an operand that is no name
inline constexpr uint16_t kErrExprUnknownFunction = 0x400C;
inline constexpr uint16_t kErrExprUnopenedParen = 0x400D;
inline constexpr uint16_t kErrExprMisplacedNot = 0x400E;
inline constexpr uint16_t kErrExprMisplacedBinary = 0x400F;
inline constexpr uint16_t kErrExprUnsupported = 0x4010;   // function or operator not carried out
inline constexpr uint16_t kErrExprParenClosesBracket = 0x401A;
inline constexpr uint16_t kErrExprConversionTooLong = 0x401C;
inline constexpr uint16_t kErrExprStringSpace = 0x401D;   // space full, or negative length
inline constexpr uint16_t kErrExprSubstrStart = 0x4047;
inline constexpr uint16_t kErrExprOpenBracket = 0x4048;
inline constexpr uint16_t kErrExprOpenParen = 0x4049;
inline constexpr uint16_t kErrExprOpenQuote = 0x404A;
inline constexpr uint16_t kErrExprNameTooLong = 0x404B;   // a name of more than 255 characters
inline constexpr uint16_t kErrExprTooComplex = 0x404C;    // operator or value stack full
inline constexpr uint16_t kErrExprDivideByZero = 0x404D;

}  // namespace kly::engine
