// The index file layout: 512-byte pages, page 0 the header, every other page a B-tree page of
// fixed-size entries (child page, record number, key). This module only encodes and decodes bytes;
// it knows nothing of tables or caches, so the dump tool, the tree checker and the fuzz target use
// it on raw files. docs/formats.md describes the same layout byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kly::engine {

inline constexpr int kNdxPageSize = 512;
inline constexpr int kNdxHeaderCopy = 24;      // the header bytes the index keeps in memory
inline constexpr int kNdxExprOffset = 24;      // key expression text in page 0
inline constexpr int kNdxMaxExprLength = 487;  // characters, a zero byte follows
inline constexpr int kNdxMaxKeyLength = 100;
inline constexpr int kNdxEntryArea = 504;      // page bytes for entries, less count and trailing child
inline constexpr int kNdxMaxEntrySize = 108;   // entry size of a 100-byte key
inline constexpr int kNdxMaxDepth = 64;        // deeper paths only come from damaged files
inline constexpr uint16_t kNdxCharacterKey = 0, kNdxNumericKey = 1;

// Entry size: key length + 8 raised to a multiple of 4.  Keys per page: 504 / entry size.
constexpr int ndx_entry_size(int key_length) { return (key_length + 8 + 3) / 4 * 4; }
constexpr int ndx_keys_per_page(int key_length) { return kNdxEntryArea / ndx_entry_size(key_length); }

// The first 24 bytes of page 0, decoded.
struct NdxHeader {
  uint32_t root = 1;
  uint32_t next_free = 2;  // also the number of pages in use
  uint32_t zero = 0;
  uint16_t key_length = 0;
  uint16_t keys_per_page = 0;
  uint16_t key_type = kNdxCharacterKey;
  uint16_t entry_size = 0;
  uint8_t write_counter = 0;
  uint8_t reserved[3] = {0, 0, 0};
};

NdxHeader ndx_decode_header(const uint8_t* page0);
void ndx_encode_header(const NdxHeader& h, uint8_t* page0);  // writes bytes 0..23 only
// A header for a new index of that key length and type (sizes computed).
NdxHeader ndx_new_header(int key_length, bool numeric);
// Empty when the header is usable by the tree code, else what is wrong with it.
std::string ndx_header_problem(const NdxHeader& h);
// The zero-terminated key expression of page 0 (at most 487 characters).
std::string ndx_expression(const uint8_t* page0);

uint32_t ndx_get32(const uint8_t* p);
void ndx_put32(uint8_t* p, uint32_t v);
uint16_t ndx_get16(const uint8_t* p);
void ndx_put16(uint8_t* p, uint16_t v);

// Access to the entries of one tree page held in a working buffer. The buffer must be at least
// kNdxPageBuffer bytes: a full non-leaf page's trailing entry runs past byte 512 (only its child
// number lies inside the page), so the tree code works in a larger buffer and stores 512 bytes.
inline constexpr int kNdxPageBuffer = kNdxPageSize + kNdxMaxEntrySize;

struct NdxPage {
  uint8_t* data;
  int entry_size;

  uint32_t key_count() const { return ndx_get32(data); }
  void set_key_count(uint32_t n) { ndx_put32(data, n); }
  uint8_t* entry(int i) const { return data + 4 + i * entry_size; }
  uint32_t child(int i) const { return ndx_get32(entry(i)); }
  uint32_t record(int i) const { return ndx_get32(entry(i) + 4); }
  const uint8_t* key(int i) const { return entry(i) + 8; }
  bool is_leaf() const { return child(0) == 0; }
  // Keys, plus the trailing entry of a non-leaf page.
  int entry_count() const { return static_cast<int>(key_count()) + (is_leaf() ? 0 : 1); }
};

// How a given key meets the keys of the index.
enum class NdxMatch : uint8_t {
  kPrefix,         // character keys: the given bytes against the same count of key bytes
  kFull,           // character keys: the given bytes filled with blanks to the key length
  kNumeric,        // 8-byte reals
  kAlwaysSmaller,  // reaches the leftmost leaf
  kAlwaysGreater,  // reaches the rightmost leaf
};

struct NdxKey {
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  NdxMatch match = NdxMatch::kFull;
};

// Negative, zero or positive as the given key is smaller than, equal to or greater than the
// entry key of `key_length` bytes.
int ndx_compare(const NdxKey& given, const uint8_t* entry_key, int key_length);
// Total order of two stored keys (the order the tree keeps).
int ndx_compare_stored(const uint8_t* a, const uint8_t* b, int key_length, uint16_t key_type);

// The 8 bytes of a numeric key and back.
void ndx_put_number(uint8_t* key, double v);
double ndx_get_number(const uint8_t* key);

}  // namespace kly::engine
