// Texts of the error codes: the C library's own for 0 to 36, one sentence of ours for each engine
// code, "Unknown exception: %X" for every other code. The table is kept in code order.
#include <cstdio>
#include <cstring>

#include "engine/error.h"

namespace kly::engine {

namespace {

// One row of the lookup table below: an engine code and the fixed sentence that error_text answers
// for it.
struct CodeText {
  uint16_t code;
  const char* text;
};

// Searched from the front one row at a time, so lookups do not depend on the code order; a code
// listed twice would always answer with its first sentence.
constexpr CodeText kTexts[] = {
    {0x1000, "Internal engine check failed"},
    {0x1001, "Unexpected end of file"},
    {0x1008, "Out of memory"},
    {0x1009, "Memory block cannot be resized"},
    {0x100A, "Memory block is damaged"},
    {0x100B, "Error stack is empty"},
    {0x100C, "Too many error frames"},
    {0x100D, "File region is locked by another program"},
    {0x100E, "File name is too long"},
    {0x100F, "Invalid engine setting"},
    {0x12C1, "No table is open"},
    {0x12C2, "No such field"},
    {0x12C3, "Field has a different type"},
    {0x12C4, "Field type is not supported"},
    {0x3001, "Table header is not terminated"},
    {0x3003, "Table has no memo file"},
    {0x3004, "Invalid positioning origin"},
    {0x3005, "Already before the first record"},
    {0x3006, "No free index slot"},
    {0x3007, "Index slot is already in use"},
    {0x3008, "No controlling index"},
    {0x3009, "Index file is damaged"},
    {0x300A, "Index does not belong to this table"},
    {0x300B, "Record key not found in index"},
    {0x300C, "Old keys kept twice for one change"},
    {0x300D, "Index key expression is too long"},
    {0x300E, "Not a table file"},
    {0x300F, "Index key length out of range"},
    {0x3010, "Invalid field type"},
    {0x3011, "Invalid field name"},
    {0x3012, "Duplicate field name"},
    {0x3013, "Invalid field width"},
    {0x3014, "Invalid decimal count"},
    {0x3015, "Table header or record length is damaged"},
    {0x3016, "Invalid open mode"},
    {0x3017, "Record is not locked"},
    {0x3018, "Lock failed: invalid file handle"},
    {0x3019, "Lock failed"},
    {0x301A, "Numeric field is too wide"},
    {0x4001, "Expression syntax error"},
    {0x4002, "Wrong type of operand or argument"},
    {0x4003, "Logical values cannot be compared"},
    {0x4004, "Invalid date arithmetic"},
    {0x4005, "Punctuation used as an operator"},
    {0x4006, "Operator expected between operands"},
    {0x4007, "Operand expected"},
    {0x4008, "Expression ends where an operand is expected"},
    {0x4009, "Too many arguments"},
    {0x400A, "Too few arguments"},
    {0x400B, "Parenthesis follows an operand that is not a name"},
    {0x400C, "Unknown function"},
    {0x400D, "Closing parenthesis without an opening one"},
    {0x400E, "Negation where an operator is expected"},
    {0x400F, "Binary operator where an operand is expected"},
    {0x4010, "Function is not supported"},
    {0x4012, "Invalid argument"},
    {0x4013, "Number out of range"},
    {0x4014, "Invalid date"},
    {0x4015, "Invalid length"},
    {0x4016, "Invalid number of decimals in a conversion"},
    {0x4017, "Text too long"},
    {0x4018, "Invalid name"},
    {0x401A, "Bracket closed by a parenthesis"},
    {0x401B, "Parenthesis closed by a bracket"},
    {0x401C, "Conversion text is too long"},
    {0x401D, "String space is full or length is negative"},
    {0x401E, "Invalid character value"},
    {0x401F, "Invalid numeric value"},
    {0x4020, "Invalid logical value"},
    {0x4021, "Invalid memo value"},
    {0x4023, "Unknown variable"},
    {0x4024, "Variable has a different type"},
    {0x4025, "Expression nested too deeply"},
    {0x4028, "Invalid picture"},
    {0x4029, "Invalid function argument count"},
    {0x402A, "Invalid function argument type"},
    {0x402B, "Function result is too long"},
    {0x402D, "Invalid operand for a comparison"},
    {0x402E, "Invalid operand for concatenation"},
    {0x402F, "Invalid operand for arithmetic"},
    {0x4030, "Invalid operand for a logical operator"},
    {0x4031, "Invalid operand for a unary operator"},
    {0x4032, "Invalid result type"},
    {0x4033, "Expression is empty"},
    {0x4044, "Numeric overflow"},
    {0x4045, "Invalid exponent"},
    {0x4046, "Invalid square root"},
    {0x4047, "Substring start below 1"},
    {0x4048, "Bracket left open"},
    {0x4049, "Parenthesis left open"},
    {0x404A, "Text without closing quote"},
    {0x404B, "Name is too long"},
    {0x404C, "Expression is too complex"},
    {0x404D, "Division by zero"},
};
// Counts the rows, so a row added or dropped by mistake stops the build until this number is
// changed along with it.
static_assert(sizeof kTexts / sizeof kTexts[0] == 94);

}  // namespace

// Tries the C library range first, then the table, then formats the code itself; each path builds
// an owned std::string, so callers never hold a pointer into library, table or stack storage.
std::string error_text(uint16_t code) {
  // Codes 0 to 36 never reach the table, even if a row there were to list one of them; the
  // sentence is whatever strerror gives for that number on the platform.
  if (code < 37) return std::strerror(code);
  for (const CodeText& t : kTexts) {
    if (t.code == code) return t.text;
  }
  // 32 bytes hold the 19-character prefix, at most four hex digits of a 16-bit code and the
  // terminator; for example 0x12C5, which has no row, becomes "Unknown exception: 12C5" with
  // capital hex digits.
  char text[32];
  std::snprintf(text, sizeof text, "Unknown exception: %X", code);
  // The returned std::string copies the buffer before the buffer goes out of scope.
  return text;
}

}  // namespace kly::engine
