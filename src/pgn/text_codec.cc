#include "pgn/text_codec.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/cp437.h"

namespace kly::pgn {

namespace {

// Length of a valid UTF-8 sequence at text[i], or 0 when the bytes there are not one.
size_t utf8_length(const std::string& text, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  size_t n = 0;
  char32_t cp = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

// Unicode characters of the codes 128..254 and 255 (a no-break space), sorted for lookup.
const std::array<std::pair<char32_t, uint8_t>, 128>& high_table() {
  static const auto table = [] {
    std::array<std::pair<char32_t, uint8_t>, 128> t{};
    for (int code = 128; code < 256; ++code) {
      const char32_t c =
          code == 255 ? U'\u00A0' : platform::cp437_to_unicode(static_cast<uint8_t>(code));
      t[static_cast<size_t>(code - 128)] = {c, static_cast<uint8_t>(code)};
    }
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

}  // namespace

std::string utf8_from_file_text(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  if (i == bytes.size()) return bytes;
  std::string out = bytes.substr(0, i);
  out.reserve(bytes.size() + 16);
  while (i < bytes.size()) {
    const size_t n = utf8_length(bytes, i);
    if (n > 0) {
      out.append(bytes, i, n);
      i += n;
    } else {
      platform::append_utf8(out, static_cast<unsigned char>(bytes[i]));
      ++i;
    }
  }
  return out;
}

char32_t next_utf8(const std::string& text, size_t& i) {
  const size_t n = utf8_length(text, i);
  if (n == 0) {
    ++i;
    return U'\uFFFD';
  }
  const unsigned char c = static_cast<unsigned char>(text[i]);
  char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += n;
  return cp;
}

uint8_t cp437_of(char32_t c) {
  if (c >= 32 && c <= 126) return static_cast<uint8_t>(c);
  const auto& t = high_table();
  auto it = std::lower_bound(t.begin(), t.end(), std::make_pair(c, uint8_t{0}));
  return it != t.end() && it->first == c ? it->second : 0;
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
    const uint8_t code = cp437_of(next_utf8(utf8, i));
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

}  // namespace kly::pgn
