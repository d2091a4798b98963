// Layout constants of table and memo files and the little-endian helpers that read and write
// them. The format itself is written down in docs/formats.md.
#pragma once

#include <cstdint>
#include <string>

namespace kly::engine {

class FileSystem;

inline constexpr uint8_t kVersionPlain = 0x03;
inline constexpr uint8_t kVersionMemo = 0x83;
inline constexpr uint8_t kHeaderEnd = 0x0D;
inline constexpr int kMaxFields = 255;   // header length stays a 16-bit number below 8192
inline constexpr int kMemoBlockSize = 512;
inline constexpr int kMaxNumericText = 29;  // widest numeric field the reader accepts

// Header offsets.
inline constexpr int kOffRecordCount = 4;
inline constexpr int kOffHeaderLength = 8;
inline constexpr int kOffRecordLength = 10;
// Descriptor offsets.
inline constexpr int kOffFieldType = 11;
inline constexpr int kOffFieldOffset = 12;
inline constexpr int kOffFieldWidth = 16;
inline constexpr int kOffFieldDecimals = 17;

inline uint16_t get_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t get_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void put_le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Today's date as year - 1900, month, day.
void today(FileSystem& fs, uint8_t date[3]);
// The memo file's name: the table's name with its extension replaced by ".DBT".
std::string memo_path(const std::string& table_path);

}  // namespace kly::engine
