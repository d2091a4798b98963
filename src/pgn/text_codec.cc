/*
 * Converts text between game-file bytes, UTF-8 and code page 437. Printable ASCII bytes pass
 * through unchanged. Other characters go through the platform's UTF-8 routines and its 437 table:
 * they are kept, written as Latin-1, reduced to a plain form by plain_punctuation, or looked up.
 * excerpt counts characters by UTF-8 lead bytes, so it never cuts a sequence in half.
 */
#include "pgn/text_codec.h"

#include "platform/pc/cp437.h"

namespace kly::pgn {

std::string utf8_from_file_text(const std::string& bytes) {
  // An all-ASCII text needs no decoding and is returned as it is; otherwise the ASCII prefix is
  // copied at once.
  size_t i = 0;
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  if (i == bytes.size()) return bytes;
  std::string out = bytes.substr(0, i);
  // Room for growth: each byte above 0x7F that is taken as Latin-1 becomes two bytes.
  out.reserve(bytes.size() + 16);
  while (i < bytes.size()) {
    const size_t start = i;
    // next_utf8 moves i past what it read. For a bad sequence, the byte at start is written in
    // UTF-8 as the Latin-1 character of its value.
    if (platform::next_utf8(bytes, i) == platform::kBadUtf8) {
      platform::append_utf8(out, static_cast<unsigned char>(bytes[start]));  // Latin-1
    } else {
      out.append(bytes, start, i - start);
    }
  }
  return out;
}

namespace {

// The plain form of typographic punctuation code page 437 has no glyph for: quotes, dashes,
// the ellipsis and the odd spaces (the no-break space has a code, 255, and keeps it); nullptr
// for any other character.
const char* plain_punctuation(char32_t c) {
  switch (c) {
    case U'\u2002': case U'\u2003': case U'\u2004': case U'\u2005':
    case U'\u2006': case U'\u2007': case U'\u2008': case U'\u2009': case U'\u200A':
    case U'\u202F': case U'\u205F': case U'\u3000':
      return " ";
    case U'\u2018': case U'\u2019': case U'\u201A': case U'\u201B': case U'\u2032':
      return "'";
    case U'\u201C': case U'\u201D': case U'\u201E': case U'\u201F': case U'\u2033':
      return "\"";
    case U'\u2010': case U'\u2011': case U'\u2012': case U'\u2013': case U'\u2014':
    case U'\u2015': case U'\u2212':
      return "-";
    case U'\u2026':
      return "...";
    case U'\u2039':
      return "<";
    case U'\u203A':
      return ">";
    case U'\u2044':
      return "/";
    case U'\u00AD': case U'\u200B': case U'\u200C': case U'\u200D': case U'\u2060':
    case U'\uFEFF':
      return "";
    default:
      return nullptr;
  }
}

}  // namespace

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
    if (const char* plain = plain_punctuation(c)) {
      out += plain;
      continue;
    }
    // A bad sequence is given code 0, so it becomes "?" and is counted like a character that 437
    // has no glyph for.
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
  // Each step takes one lead byte and the continuation bytes (10xxxxxx) after it. So 61 ASCII
  // characters give the first 60 and "...", while 60 come back whole.
  for (size_t characters = 0; end < text.size() && characters < kExcerptLength; ++characters) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  if (end == text.size()) return text;
  return text.substr(0, end) + "...";
}

}  // namespace kly::pgn
