// The string space of the expression language: one fixed 512-byte area from which every character
// value of an evaluation takes its text, handed out one after the other. Only the most recent text
// can be given back. expr_eval empties it, so no text outlives the evaluation that made it. Also
// the conversion of a value to text (value_text) in a 256-character buffer. Each engine's
// expression context holds one of each (expr_context.h).
#pragma once

#include <cstdint>

#include "engine/value.h"

namespace kly::engine {

class StringSpace {
 public:
  static constexpr int kSize = 512;

  void clear() { fill_ = 0; last_ = -1; }
  // n bytes from the space; a negative n or more than is left raises 0x401D.
  char* take(long n) {
    if (n < 0 || n > kSize - fill_) refuse();
    char* p = area_ + fill_;
    last_ = fill_;
    fill_ += static_cast<int>(n);
    return p;
  }
  // Copies len bytes into the space, with a terminating zero when asked.
  char* copy(const char* text, long len, bool terminate);
  // True when text begins the most recent text taken (and not given back).
  bool is_most_recent(const char* text) const {
    return last_ >= 0 && text == area_ + last_;
  }
  // Gives back the most recent text: the fill mark returns to where it began.
  void give_back_most_recent() {
    if (last_ < 0) return;
    fill_ = last_;
    last_ = -1;
  }
  // Makes the text beginning at start the most recent one, when it spans the most recent text:
  // a join built over two adjacent texts becomes one text that can be given back as a whole.
  void merge_most_recent(const char* start) {
    if (last_ >= 0 && start >= area_ && start <= area_ + last_) last_ = static_cast<int>(start - area_);
  }
  int used() const { return fill_; }
  bool contains(const char* p) const { return p >= area_ && p < area_ + kSize; }

 private:
  [[noreturn]] static void refuse();  // raises 0x401D

  char area_[kSize];
  int fill_ = 0;
  int last_ = -1;  // start of the most recent text, -1 when none can be given back
};

// The buffer value_text writes its text into (taking from it never touches the heap).
struct ConversionBuffer {
  static constexpr int kChars = 256;
  char text[kChars + 1];
};

// A length and a pointer into the conversion buffer; valid until the next conversion.
struct TextRef {
  const char* text;
  uint16_t length;
};

// A value as text, in out: numeric "%*.*f" (never cut), date as DTOC writes it, logical ".T." or
// ".F.", character its own text, memo its block number. Except for numbers, a text shorter than
// width is padded with blanks. A text over 256 characters, or padding to a width over 256, raises
// 0x401C.
TextRef value_text(ConversionBuffer& out, const Value& v, int width, int decimals);

// The ten characters MM/DD/YYYY of a YYYYMMDD date, "  /  /    " for the blank date.
void date_text(int32_t date, char out[10]);

}  // namespace kly::engine
