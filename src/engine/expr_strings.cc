// The string space and the conversion buffer.
#include "engine/expr_strings.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/error.h"
#include "engine/expr_codes.h"

namespace kly::engine {

namespace {

constexpr int kConversionChars = ConversionBuffer::kChars;

// Characters "%.*f" needs for x: sign, integer digits, point and decimals. An estimate from above,
// so that an over-long conversion is refused before it is formatted.
double fixed_text_length(double x, int decimals) {
  if (!std::isfinite(x)) return 4;
  double a = std::fabs(x);
  double int_digits = a < 10 ? 1 : std::floor(std::log10(a)) + 2;
  return 1 + int_digits + (decimals > 0 ? decimals + 1 : 0);
}

}  // namespace

void StringSpace::refuse() { raise(kErrExprStringSpace); }

char* StringSpace::copy(const char* text, long len, bool terminate) {
  char* p = take(terminate ? len + 1 : len);
  if (len > 0) std::memmove(p, text, static_cast<size_t>(len));
  if (terminate) p[len] = '\0';
  return p;
}

void date_text(int32_t date, char out[10]) {
  if (date == 0) {
    std::memcpy(out, "  /  /    ", 10);
    return;
  }
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08ld", static_cast<long>(date));
  // Month, day and year taken from the digit positions of YYYYMMDD.
  constexpr int8_t kOrder[10] = {4, 5, -1, 6, 7, -1, 0, 1, 2, 3};
  for (int i = 0; i < 10; ++i) out[i] = kOrder[i] < 0 ? '/' : digits[kOrder[i]];
}

TextRef value_text(ConversionBuffer& out, const Value& v, int width, int decimals) {
  char* const buffer = out.text;
  constexpr size_t kBufferSize = sizeof out.text;
  const char* text = buffer;
  int len = 0;
  switch (v.type) {
    case kValueNumeric: {
      // "%*.*f" takes a negative number of decimals as six.
      if (width > kConversionChars || decimals > kConversionChars ||
          fixed_text_length(v.number, decimals < 0 ? 6 : decimals) > kConversionChars + 2) {
        raise(kErrExprConversionTooLong);
      }
      len = std::snprintf(buffer, kBufferSize, "%*.*f", width, decimals, v.number);
      if (len < 0 || len > kConversionChars) raise(kErrExprConversionTooLong);
      return {buffer, static_cast<uint16_t>(len)};
    }
    case kValueDate:
      date_text(v.date, buffer);
      len = 10;
      break;
    case kValueLogical:
      std::memcpy(buffer, v.logical ? ".T." : ".F.", 3);
      len = 3;
      break;
    case kValueCharacter:
      if (v.chars.length > kConversionChars) raise(kErrExprConversionTooLong);
      if (v.chars.length >= width) return {v.chars.text, v.chars.length};
      if (v.chars.length > 0) std::memmove(buffer, v.chars.text, v.chars.length);
      len = v.chars.length;
      break;
    case kValueMemo:
      len = std::snprintf(buffer, kBufferSize, "%ld", static_cast<long>(v.memo));
      break;
    default:
      raise(kErrExprType);
  }
  if (width > len) {
    if (width > kConversionChars) raise(kErrExprConversionTooLong);
    std::memset(buffer + len, ' ', static_cast<size_t>(width - len));
    len = width;
  }
  buffer[len] = '\0';
  return {text, static_cast<uint16_t>(len)};
}

}  // namespace kly::engine
