// Code page 437, the character set of the PC's screen: each of its 256 codes as the Unicode
// character it shows, for writing the text grid as UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace kly::platform {

// The Unicode character code page 437 shows for ch. Codes 0 and 255 (blank cells) give a blank.
char32_t cp437_to_unicode(uint8_t ch);

// Appends the UTF-8 form of one Unicode character.
void append_utf8(std::string& out, char32_t cp);

}  // namespace kly::platform
