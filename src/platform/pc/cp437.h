// Code page 437, the character set of the PC's screen and of the notes: each of its 256 codes as
// the Unicode character it shows, the way back from Unicode to a code, and the UTF-8 forms the
// program reads (typed text, key scripts) and writes (the text grid).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kly::platform {

// The Unicode character code page 437 shows for ch. Codes 0 and 255 (blank cells) give a blank.
char32_t cp437_to_unicode(uint8_t ch);

// The code whose character is cp, or 0 when code page 437 has none. ASCII 32..126 keeps its
// code; U+00A0 (no-break space) gives 255. The pictures of codes 1..31 and 127 are found too: a
// caller that reads them as control characters must keep to codes 32 and up.
uint8_t unicode_to_cp437(char32_t cp);

// The code a typed character gives as text: 32..126 or 128..255, or 0 when the character is not
// one code page 437 can hold as text (a control character, a picture of codes 1..31 and 127, or
// no code at all).
uint8_t cp437_text_code(char32_t cp);

// Appends the UTF-8 form of one Unicode character.
void append_utf8(std::string& out, char32_t cp);

// Decodes the UTF-8 character that starts at text[i] and moves i past it. A byte that does not
// start a well-formed sequence (also an overlong form or a surrogate) gives kBadUtf8 and moves i
// on by one byte only.
inline constexpr char32_t kBadUtf8 = 0xFFFFFFFF;
char32_t next_utf8(std::string_view text, size_t& i);

}  // namespace kly::platform
