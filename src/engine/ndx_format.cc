// Encoding and decoding of index pages; see ndx_format.h.
#include "engine/ndx_format.h"

#include <algorithm>
#include <cstring>

namespace kly::engine {

// Values are little-endian whatever the host's byte order: the bytes 01 00 00 00 read as 1.
uint32_t ndx_get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void ndx_put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint16_t ndx_get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void ndx_put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Page 0 layout: root at byte 0, next free page at 4, a zero word at 8, key length at 12, keys per
// page at 14, key type at 16, entry size at 18, the write counter byte at 20, and three reserved
// bytes at 21. ndx_encode_header writes the same offsets, so encoding and then decoding gives the
// same fields back.
NdxHeader ndx_decode_header(const uint8_t* page0) {
  NdxHeader h;
  h.root = ndx_get32(page0);
  h.next_free = ndx_get32(page0 + 4);
  h.zero = ndx_get32(page0 + 8);
  h.key_length = ndx_get16(page0 + 12);
  h.keys_per_page = ndx_get16(page0 + 14);
  h.key_type = ndx_get16(page0 + 16);
  h.entry_size = ndx_get16(page0 + 18);
  h.write_counter = page0[20];
  std::memcpy(h.reserved, page0 + 21, 3);
  return h;
}

void ndx_encode_header(const NdxHeader& h, uint8_t* page0) {
  ndx_put32(page0, h.root);
  ndx_put32(page0 + 4, h.next_free);
  ndx_put32(page0 + 8, h.zero);
  ndx_put16(page0 + 12, h.key_length);
  ndx_put16(page0 + 14, h.keys_per_page);
  ndx_put16(page0 + 16, h.key_type);
  ndx_put16(page0 + 18, h.entry_size);
  page0[20] = h.write_counter;
  std::memcpy(page0 + 21, h.reserved, 3);
}

// Root and next free page keep the NdxHeader defaults.
NdxHeader ndx_new_header(int key_length, bool numeric) {
  NdxHeader h;
  h.key_length = static_cast<uint16_t>(key_length);
  h.keys_per_page = static_cast<uint16_t>(ndx_keys_per_page(key_length));
  h.key_type = numeric ? kNdxNumericKey : kNdxCharacterKey;
  h.entry_size = static_cast<uint16_t>(ndx_entry_size(key_length));
  return h;
}

// Returns the first problem found, or an empty string when there is none. The order matters: entry
// size and keys per page are only worked out from a key length already checked to be in range.
std::string ndx_header_problem(const NdxHeader& h) {
  if (h.key_length < 1 || h.key_length > kNdxMaxKeyLength) return "key length outside 1 to 100";
  if (h.key_type != kNdxCharacterKey && h.key_type != kNdxNumericKey) return "unknown key type";
  if (h.key_type == kNdxNumericKey && h.key_length != 8) return "numeric key not 8 bytes long";
  if (h.entry_size != ndx_entry_size(h.key_length)) return "entry size does not fit the key length";
  if (h.keys_per_page != ndx_keys_per_page(h.key_length))
    return "keys per page do not fit the entry size";
  // Page 0 is the header and the root needs a page after it, so next_free is at least 2.
  if (h.next_free < 2) return "next free page below 2";
  if (h.root < 1 || h.root >= h.next_free) return "root page outside the pages in use";
  return {};
}

std::string ndx_expression(const uint8_t* page0) {
  const char* text = reinterpret_cast<const char*>(page0 + kNdxExprOffset);
  // Reads up to the first zero byte or kNdxMaxExprLength bytes, whichever comes first, so an
  // unterminated expression is cut there.
  return std::string(text, strnlen(text, kNdxMaxExprLength));
}

// Returns below, at or above zero as the given key sorts before, with or after the entry. With key
// length 5 and entry "AB   ", a given "AB" matches under both kPrefix and kFull. A given "ABC"
// under kFull compares 'C' with ' ' and is greater.
int ndx_compare(const NdxKey& given, const uint8_t* entry_key, int key_length) {
  switch (given.match) {
    case NdxMatch::kAlwaysSmaller:
      return -1;
    case NdxMatch::kAlwaysGreater:
      return 1;
    case NdxMatch::kNumeric: {
      double a = ndx_get_number(given.bytes), b = ndx_get_number(entry_key);
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    case NdxMatch::kPrefix:
    case NdxMatch::kFull:
      break;
  }
  size_t n = std::min(given.length, static_cast<size_t>(key_length));
  int c = n == 0 ? 0 : std::memcmp(given.bytes, entry_key, n);
  // A whole-key match fills the given text with blanks to the key length.
  if (given.match == NdxMatch::kFull) {
    for (size_t i = n; c == 0 && i < static_cast<size_t>(key_length); ++i)
      c = static_cast<int>(' ') - static_cast<int>(entry_key[i]);
  }
  // Text beyond the key length is compared with the blanks a key is filled with, so a seek text
  // longer than the key matches no key unless what follows the key's length is blank.
  for (size_t i = n; c == 0 && i < given.length; ++i)
    c = static_cast<int>(given.bytes[i]) - static_cast<int>(' ');
  return c;
}

// Character keys compare as unsigned bytes over the whole key length. Numeric keys compare by
// value.
int ndx_compare_stored(const uint8_t* a, const uint8_t* b, int key_length, uint16_t key_type) {
  if (key_type == kNdxNumericKey) {
    double x = ndx_get_number(a), y = ndx_get_number(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  return std::memcmp(a, b, static_cast<size_t>(key_length));
}

// Stores the double's bit pattern least significant byte first, the order ndx_get_number reads it
// back in, on any host.
void ndx_put_number(uint8_t* key, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  for (int i = 0; i < 8; ++i) key[i] = static_cast<uint8_t>(bits >> (8 * i));
}

double ndx_get_number(const uint8_t* key) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | key[i];
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

}  // namespace kly::engine
