// Keys of records: the index's key expression evaluated on the current record. A text is the key
// filled with blanks (or cut) to the key length; a number, or a date as its YYYYMMDD number, is
// the 8-byte real. Any other value raises 0x4002 before a key is formed. The expression is read as
// far as it goes: text that cannot continue it ends it quietly.
#include <cstring>

#include "engine/error.h"
#include "engine/expr_codes.h"
#include "engine/expr_parse.h"
#include "engine/ndx_index.h"

namespace kly::engine {

std::string ndx_record_key(NdxIndex& ix, DbfTable& t) {
  const char* end = nullptr;
  const Value* v = expr_eval(*t.engine, ix.expression.c_str(), &end, &t);
  const size_t length = ix.header.key_length;
  std::string key(length, ' ');
  uint8_t number[8];
  switch (v->type) {
    case kValueCharacter:
      std::memcpy(key.data(), v->chars.text, std::min<size_t>(v->chars.length, length));
      return key;
    case kValueNumeric:
      ndx_put_number(number, v->number);
      break;
    case kValueDate:
      ndx_put_number(number, static_cast<double>(v->date));
      break;
    default:
      raise(kErrExprType, ix.expression.c_str());
  }
  if (length < 8) key.assign(length, '\0');
  std::memcpy(key.data(), number, std::min<size_t>(8, length));
  return key;
}

}  // namespace kly::engine
