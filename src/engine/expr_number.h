// Numbers in expression texts: reading a decimal number (digits, an optional fraction, an optional
// exponent) from a text of known length, and turning doubles into bounded integers for the
// functions that take counts and positions. Nothing here touches the heap.
#pragma once

#include <cstdint>

namespace kly::engine {

// Reads a decimal number at text[0..len): digits, an optional "." and digits, an optional
// exponent ("e" or "E", an optional sign and at least one digit). A leading sign is read only
// when allow_sign is set. Returns the characters used, 0 when no digit was found (value 0).
// Too large a number gives an infinity, too small a one 0.
int read_decimal(const char* text, int len, bool allow_sign, double* value);

// The double truncated toward zero and held within [-2^31+1, 2^31-1]; NaN gives 0.
long trunc_to_long(double x);

}  // namespace kly::engine
