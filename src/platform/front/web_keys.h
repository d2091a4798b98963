// The browser's key events turned into the BIOS key words the program reads, the same words the
// window front end makes of SDL's: a KeyboardEvent's `key` (the key's meaning, or the character it
// types), its `code` (the physical key, for Alt with a letter) and its modifier flags. A pure
// function, so the page and the tests share one table.
#pragma once

#include <cstdint>
#include <string_view>

namespace kly::platform {

// Modifier flags of a key event, ORed.
inline constexpr unsigned kWebAlt = 1, kWebCtrl = 2, kWebMeta = 4, kWebAltGraph = 8;

// The key word for the event, or 0 for a key the program does not know (the page leaves those to
// the browser). Named keys (Esc, Enter, the arrows, F1 to F10 ...) give their words whatever the
// modifiers; Alt with a letter gives the letter's scan code and no character; a typed character
// gives its key word unless Ctrl or Meta is held (AltGr types characters): ASCII with its US
// scan code, a code page 437 letter (é, ß) with its code and scan code 0; others give 0.
uint16_t web_key_word(std::string_view key, std::string_view code, unsigned modifiers);

}  // namespace kly::platform
