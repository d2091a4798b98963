/*
 * Converts a move record between its fixed-width text fields and its decoded numbers: set_field
 * writes blank-padded fields, the hex writers fill SRC, DST and FLAG, and hex_value reads them
 * back for decode_record.
 */
#include "chess/move_record.h"

#include <cstdio>
#include <cstring>

namespace kly::chess {

void set_field(char* field, size_t width, const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  if (n > width) n = width;
  if (n) std::memcpy(field, text, n);
  std::memset(field + n, ' ', width - n);
  // The terminator lands at field[width], so each field needs width + 1 bytes.
  field[width] = '\0';
}

void clear_record(MoveRecord& rec) {
  set_field(rec.FRS, 64, "");
  set_field(rec.TURN, 1, "");
  set_field(rec.SRC, 2, "");
  set_field(rec.DST, 2, "");
  set_field(rec.DN, 10, "");
  set_field(rec.AN, 6, "");
  set_field(rec.PM, 1, "");
  set_field(rec.PC, 1, "");
  set_field(rec.FLAG, 5, "00000");
  set_field(rec.NOTENUM, 5, "00000");
  rec.stored = 0;
  rec.flags = 0;
  rec.src = 0;
  rec.dst = 0;
}

void square_text(uint8_t square, char out[3]) {
  std::snprintf(out, 3, "%02x", static_cast<unsigned>(square));
}

void flag_text(uint32_t flags, char out[6]) {
  // Masking to 20 bits keeps the word within five digits and the six-byte buffer.
  std::snprintf(out, 6, "%05lx", static_cast<unsigned long>(flags & 0xFFFFF));
}

uint32_t hex_value(const char* text) {
  uint32_t v = 0;
  // Blank padding ends the digits: "5f  " reads as 95.
  for (; *text; ++text) {
    char c = *text;
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  return v;
}

void encode_record(MoveRecord& rec) {
  square_text(rec.src, rec.SRC);
  square_text(rec.dst, rec.DST);
  flag_text(rec.flags, rec.FLAG);
}

void decode_record(MoveRecord& rec) {
  rec.src = static_cast<uint8_t>(hex_value(rec.SRC));
  rec.dst = static_cast<uint8_t>(hex_value(rec.DST));
  rec.flags = hex_value(rec.FLAG);
}

}  // namespace kly::chess
