// Field values and row images. A record holds every field as text; reading converts the text
// (C as is, D "%8ld", L one of "yYtT", M and N as decimal numbers, blanks giving 0) and writing
// converts back (C padded with blanks, D "%08ld" or blanks for 0, L "T"/"F", M "%10ld",
// N "%*.*f" keeping the last width characters when the text is too long).
#include "engine/field_value.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/error_codes.h"
#include "engine/expr_number.h"
#include "engine/memory.h"
#include "engine/table_format.h"

namespace kly::engine {

namespace {

// Descriptors follow the header prefix back to back, kDescriptorSize bytes apart, so field n
// starts at kHeaderPrefix + n * kDescriptorSize. Nothing here checks n: field_descriptor checks
// it, and the loops stay below field_count.
const FieldDescriptor& descriptor_at(const DbfTable& t, int field) {
  return *reinterpret_cast<const FieldDescriptor*>(t.header + kHeaderPrefix +
                                                   field * kDescriptorSize);
}

// The field's text copied out and terminated.
void field_text(const uint8_t* data, size_t width, char* out) {
  // out needs width + 1 bytes. The terminator makes sscanf, strtol and read_decimal stop at the
  // end of the field instead of running into the next one.
  std::memcpy(out, data, width);
  out[width] = '\0';
}

int32_t read_date(const uint8_t* data) {
  char text[9];
  field_text(data, 8, text);
  long v = 0;
  // At most eight characters are scanned. A field of blanks, or text that does not start with a
  // number, matches nothing and reads as the blank date 0.
  if (std::sscanf(text, "%8ld", &v) != 1) return 0;
  return static_cast<int32_t>(v);
}

// Any other byte reads as false, including 'N', 'F' and a blank.
bool read_logical(uint8_t c) { return c == 'y' || c == 'Y' || c == 't' || c == 'T'; }

int32_t read_memo(const uint8_t* data, size_t width) {
  char text[32];
  // Only the first 31 characters fit the local buffer. strtol skips leading blanks and stops at
  // the first non-digit, so a blank field gives 0.
  field_text(data, std::min<size_t>(width, 31), text);
  return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

double read_number(const DbfTable& t, const uint8_t* data, size_t width) {
  // The width is checked before copying, because text holds at most kMaxNumericText characters
  // plus the terminator.
  if (width > kMaxNumericText) raise(kErrNumericWidth, t.path);
  char text[kMaxNumericText + 1];
  field_text(data, width, text);
  // Decimal only, as VAL reads a text: no hexadecimal, infinity or NaN from a stored field.
  int i = 0;
  while (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')) ++i;
  double v = 0;
  // Blanks and tab-through-carriage-return characters have already been skipped; the rest of the
  // text goes to read_decimal, and v starts at 0 before the call.
  read_decimal(text + i, static_cast<int>(std::strlen(text + i)), true, &v);
  return v;
}

// Stores text right-aligned in width bytes: the last width characters when it is longer.
void store_right(uint8_t* data, size_t width, const char* text) {
  size_t len = std::strlen(text);
  // Longer text keeps its last width characters: "12345.67" (8 characters) into width 6 stores
  // "345.67". Shorter text gets blanks on the left: "3.5" into width 6 gives "   3.5".
  if (len >= width) {
    std::memcpy(data, text + (len - width), width);
  } else {
    std::memset(data, ' ', width - len);
    std::memcpy(data + (width - len), text, len);
  }
}

}  // namespace

const FieldDescriptor& field_descriptor(const DbfTable* t, int field) {
  // These checks must come first, because descriptor_at does no range check of its own.
  if (t == nullptr) raise(kErrNoTable);
  if (field < 0 || field >= t->field_count) raise(kErrNoField);
  return descriptor_at(*t, field);
}

int field_index(const DbfTable* t, const char* name) {
  if (t == nullptr) raise(kErrNoTable);
  for (int i = 0; i < t->field_count; ++i) {
    const FieldDescriptor& d = descriptor_at(*t, i);
    size_t len = strnlen(d.name, sizeof d.name);
    // Stored names are measured with strnlen, because a full-width name has no terminator. The
    // equal-length test keeps "AB" from matching a field named "ABC".
    if (std::strlen(name) == len && strncasecmp(d.name, name, len) == 0) return i;
  }
  // Reached only when no field name matched.
  raise(kErrNoField);
}

uint16_t field_offset(const FieldDescriptor& d) {
  return get_le16(reinterpret_cast<const uint8_t*>(&d) + kOffFieldOffset);
}

size_t field_row_size(const FieldDescriptor& d) {
  switch (d.type) {
    // Row image sizes are: C the text plus a zero, D and M an int32, L an int16, N a double. An
    // unknown type takes no room, so the row loops step past it without moving.
    case 'C': return static_cast<size_t>(d.width) + 1;
    case 'D': return 4;
    case 'L': return 2;
    case 'M': return 4;
    case 'N': return 8;
    default: return 0;
  }
}

size_t dbf_row_size(const DbfTable& t) {
  size_t n = 0;
  // The row size is the sum over all fields. For example, a C field of width 10, an N field and an
  // L field give 11 + 8 + 2 = 21 bytes; a buffer passed to dbf_get_row or dbf_put_row must hold
  // this many.
  for (int i = 0; i < t.field_count; ++i) n += field_row_size(descriptor_at(t, i));
  return n;
}

const Value& field_value(DbfTable* t, int field, char type) {
  const FieldDescriptor& d = field_descriptor(t, field);
  // The cell and its text belong to the engine, one of each per engine, so each call replaces the
  // result of the previous one.
  Engine& engine = *t->engine;
  char*& text = engine.field_text;
  Value& value = engine.field_cell;
  // The previous text is freed before any check below can raise, so after any call no earlier
  // result's text is still valid.
  mem_free(engine, text);
  text = nullptr;
  // A type of 0 accepts any field type; the check runs before the record is read.
  if (type != 0 && type != d.type) raise(kErrFieldType);
  const uint8_t* data = dbf_read_record(*t) + field_offset(d);
  value = Value();
  switch (d.type) {
    case 'C':
      // A fresh buffer of width + 1 bytes holds the text and its terminator. chars.length is the
      // full width, trailing blanks included.
      text = static_cast<char*>(mem_alloc(engine, static_cast<size_t>(d.width) + 1, kTagFieldText));
      field_text(data, d.width, text);
      value.type = kValueCharacter;
      value.chars.length = d.width;
      value.chars.text = text;
      break;
    case 'D':
      value.type = kValueDate;
      // A date field narrower than eight bytes cannot hold YYYYMMDD, so it reads as 0.
      value.date = d.width >= 8 ? read_date(data) : 0;
      break;
    case 'L':
      value.type = kValueLogical;
      value.logical = d.width >= 1 && read_logical(data[0]) ? 1 : 0;
      break;
    case 'M':
      value.type = kValueMemo;
      value.memo = read_memo(data, d.width);
      break;
    case 'N':
      value.type = kValueNumeric;
      value.number = read_number(*t, data, d.width);
      break;
    default:
      raise(kErrBadFieldType);
  }
  return value;
}

void dbf_get_row(DbfTable* t, void* row) {
  if (t == nullptr) raise(kErrNoTable);
  const uint8_t* record = dbf_read_record(*t);
  auto* out = static_cast<uint8_t*>(row);
  // Fields are walked in descriptor order, so the row image follows that order. Each case converts
  // the way field_value does, but writes raw bytes into out.
  for (int i = 0; i < t->field_count; ++i) {
    const FieldDescriptor& d = descriptor_at(*t, i);
    const uint8_t* data = record + field_offset(d);
    switch (d.type) {
      case 'C':
        // Writes width bytes plus a terminator: exactly the width + 1 bytes that field_row_size
        // allots.
        field_text(data, d.width, reinterpret_cast<char*>(out));
        break;
      case 'D': {
        int32_t v = d.width >= 8 ? read_date(data) : 0;
        std::memcpy(out, &v, 4);
        break;
      }
      case 'L': {
        int16_t v = d.width >= 1 && read_logical(data[0]) ? 1 : 0;
        std::memcpy(out, &v, 2);
        break;
      }
      case 'M': {
        int32_t v = read_memo(data, d.width);
        std::memcpy(out, &v, 4);
        break;
      }
      case 'N': {
        double v = read_number(*t, data, d.width);
        std::memcpy(out, &v, 8);
        break;
      }
      default:
        break;
    }
    // Advances by field_row_size, which is 0 for an unknown type.
    out += field_row_size(d);
  }
}

void dbf_put_row(DbfTable* t, const void* row) {
  if (t == nullptr) raise(kErrNoTable);
  // Each field overwrites only its own width bytes at its offset in the record buffer.
  uint8_t* record = dbf_write_record(*t);
  const auto* in = static_cast<const uint8_t*>(row);
  for (int i = 0; i < t->field_count; ++i) {
    const FieldDescriptor& d = descriptor_at(*t, i);
    uint8_t* data = record + field_offset(d);
    const size_t width = d.width;
    char text[64];
    switch (d.type) {
      case 'C': {
        // Copying stops at the first zero within width, so an entry of exactly width bytes with no
        // zero is taken whole; the rest of the field is filled with blanks.
        size_t len = strnlen(reinterpret_cast<const char*>(in), width);
        std::memcpy(data, in, len);
        std::memset(data + len, ' ', width - len);
        break;
      }
      case 'D': {
        int32_t v;
        std::memcpy(&v, in, 4);
        // The blank date 0 is stored as blanks. Any other value is stored as eight zero-padded
        // digits, for example 123 as "00000123".
        if (v == 0) {
          std::memset(data, ' ', std::min<size_t>(width, 8));
        } else {
          std::snprintf(text, sizeof text, "%08ld", static_cast<long>(v));
          std::memcpy(data, text, std::min<size_t>(width, 8));
        }
        break;
      }
      case 'L': {
        // Only the first byte of the int16 entry is tested.
        if (width >= 1) data[0] = (in[0] != 0) ? 'T' : 'F';
        break;
      }
      case 'M': {
        int32_t v;
        std::memcpy(&v, in, 4);
        // Right-aligned in ten characters: 42 gives eight blanks and then "42". Only the first
        // min(width, 10) characters are copied.
        std::snprintf(text, sizeof text, "%10ld", static_cast<long>(v));
        std::memcpy(data, text, std::min<size_t>(width, 10));
        break;
      }
      case 'N': {
        double v;
        std::memcpy(&v, in, 8);
        // The first snprintf only measures the text, so a number wider than width is formatted in
        // full before store_right keeps its last width characters. For example, 1234.5 with width
        // 6 and 2 decimals formats as "1234.50" and is stored as "234.50".
        std::string s(static_cast<size_t>(std::snprintf(nullptr, 0, "%*.*f", static_cast<int>(width),
                                                        d.decimals, v)), '\0');
        // size() + 1 leaves room for the terminator that snprintf writes into the string's final
        // byte.
        std::snprintf(s.data(), s.size() + 1, "%*.*f", static_cast<int>(width), d.decimals, v);
        store_right(data, width, s.c_str());
        break;
      }
      default:
        break;
    }
    in += field_row_size(d);
  }
}

}  // namespace kly::engine
