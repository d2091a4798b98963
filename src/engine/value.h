// One value cell: a type code and the payload of that type. Expressions compute with cells and
// the field layer returns a field of the current record as one. Character payloads point into
// storage the producer owns (the string space, or the field layer's text block).
#pragma once

#include <cstdint>

namespace kly::engine {

enum ValueType : uint16_t {
  kValueNumeric = 1,
  kValueName = 2,
  kValueDate = 4,      // YYYYMMDD as a number; 0 is the blank date
  kValueLogical = 8,
  kValueCharacter = 16,
  kValueMemo = 32,
};

struct Value {
  uint16_t type = 0;
  union {
    double number;      // kValueNumeric
    const char* name;   // kValueName: upper case, zero-terminated
    int32_t date;       // kValueDate
    uint8_t logical;    // kValueLogical: 0 false, other true
    struct {
      uint16_t length;
      const char* text;  // not necessarily terminated after length
    } chars;             // kValueCharacter
    int32_t memo;        // kValueMemo: first block number
  };
  Value() : number(0) {}
};

// Setters that give a cell its type and payload together.
inline void set_number(Value& v, double x) {
  v.type = kValueNumeric;
  v.number = x;
}
inline void set_logical(Value& v, bool b) {
  v.type = kValueLogical;
  v.logical = b ? 1 : 0;
}
inline void set_date(Value& v, int32_t d) {
  v.type = kValueDate;
  v.date = d;
}

}  // namespace kly::engine
