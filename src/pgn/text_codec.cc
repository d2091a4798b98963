#include "pgn/text_codec.h"

#include "platform/pc/cp437.h"

namespace kly::pgn {

std::string utf8_from_file_text(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  if (i == bytes.size()) return bytes;
  std::string out = bytes.substr(0, i);
  out.reserve(bytes.size() + 16);
  while (i < bytes.size()) {
    const size_t start = i;
    if (platform::next_utf8(bytes, i) == platform::kBadUtf8) {
      platform::append_utf8(out, static_cast<unsigned char>(bytes[start]));  // Latin-1
    } else {
      out.append(bytes, start, i - start);
    }
  }
  return out;
}

std::string cp437_from_utf8(const std::string& utf8, long& unmapped) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    if (b >= 32 && b < 127) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const char32_t c = platform::next_utf8(utf8, i);
    const uint8_t code = c == platform::kBadUtf8 ? 0 : platform::cp437_text_code(c);
    if (code == 0) ++unmapped;
    out += code == 0 ? '?' : static_cast<char>(code);
  }
  return out;
}

std::string utf8_from_cp437(const std::string& cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char ch : cp437) {
    const uint8_t b = static_cast<uint8_t>(ch);
    if (b >= 32 && b < 127) {
      out += ch;
    } else {
      platform::append_utf8(out, b == 0     ? U' '
                                 : b == 255 ? U'\u00A0'
                                            : platform::cp437_to_unicode(b));
    }
  }
  return out;
}

std::string excerpt(const std::string& text) {
  size_t end = 0;
  for (size_t characters = 0; end < text.size() && characters < kExcerptLength; ++characters) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  if (end == text.size()) return text;
  return text.substr(0, end) + "...";
}

}  // namespace kly::pgn
