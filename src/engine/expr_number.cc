// Decimal number reading and bounded truncation.
#include "engine/expr_number.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace kly::engine {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int read_decimal(const char* text, int len, bool allow_sign, double* value) {
  *value = 0;
  int i = 0;
  bool negative = false;
  if (allow_sign && i < len && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const int mantissa_start = i;
  int digits = 0;
  // Decimal magnitude of the mantissa: digits before the point (after leading zeros), or minus
  // the zeros after the point; used only when the number is out of range.
  int magnitude = 0;
  bool leading_zeros = true;
  while (i < len && is_digit(text[i])) {
    if (text[i] != '0') leading_zeros = false;
    if (!leading_zeros) ++magnitude;
    ++i;
    ++digits;
  }
  if (i < len && text[i] == '.') {
    ++i;
    while (i < len && is_digit(text[i])) {
      if (leading_zeros) {
        if (text[i] == '0') --magnitude;
        else leading_zeros = false;
      }
      ++i;
      ++digits;
    }
  }
  if (digits == 0) return 0;
  long exponent = 0;
  if (i < len && (text[i] == 'e' || text[i] == 'E')) {
    int j = i + 1;
    bool exp_negative = false;
    if (j < len && (text[j] == '+' || text[j] == '-')) exp_negative = text[j++] == '-';
    if (j < len && is_digit(text[j])) {
      while (j < len && is_digit(text[j])) {
        if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
        ++j;
      }
      if (exp_negative) exponent = -exponent;
      i = j;
    }
  }
  // The text is a checked decimal number here; strtod rounds it correctly (the C library's
  // reading is the one every build of the program has, the standard library's need not be).
  const std::string number(text + mantissa_start, text + i);
  double v = std::strtod(number.c_str(), nullptr);
  if (std::isinf(v) || (v == 0 && !leading_zeros)) {
    // Out of range: an overflow when the number's decimal magnitude is positive, else an
    // underflow.
    v = (!leading_zeros && magnitude + exponent > 0) ? HUGE_VAL : 0.0;
  }
  *value = negative ? -v : v;
  return i;
}

long trunc_to_long(double x) {
  if (std::isnan(x)) return 0;
  constexpr double kMax = 2147483647.0;
  if (x >= kMax) return 2147483647L;
  if (x <= -kMax) return -2147483647L;
  return static_cast<long>(x);
}

}  // namespace kly::engine
