// The page's keyboard: browser key events (key, code, modifiers) turned into the BIOS key words the
// window front end produces for the same keys.
#include "platform/front/web_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pc/bios_keyboard.h"

namespace kly::platform {
namespace {

// Each case pairs a browser key value, its physical code and its modifier bits with the BIOS word
// expected. A word of 0 means the event gives the program no key. That covers keys left to the
// browser (Ctrl-C, Meta-V, Alt-F4), keys the program lacks (F11, Alt with a digit), and key values
// that are not one character.
TEST(WebKeys, EventsGiveTheWindowFrontEndsKeyWords) {
  struct Case {
    const char* name;
    const char* key;
    const char* code;
    // A bitwise or of the kWeb flags. The AltGr cases set Alt, Ctrl and AltGraph together and
    // still expect a character, so AltGraph has to win over the rules that drop Ctrl and Alt
    // combinations.
    unsigned mods;
    // The scan code is in the high byte and the character in the low byte. For example, 'e' gives
    // 0x1265 with 0x65 below, and F5's 0x3F00 carries no character. A code page 437 character is
    // typed as its byte alone, so 0x0082 has a zero scan code.
    uint16_t word;
  };
  // Alt letters go by the physical code, so KeyK gives Alt-K whatever the layout puts in key.
  // Keypad keys go by key: Numpad2 gives Down when key is "ArrowDown" and the character word
  // 0x0332 when key is "2".
  const Case cases[] = {
      {"Esc", "Escape", "Escape", 0, key::kEsc},
      {"Enter", "Enter", "Enter", 0, key::kEnter},
      {"keypad Enter", "Enter", "NumpadEnter", 0, key::kEnter},
      {"Ctrl-Enter is still Enter", "Enter", "Enter", kWebCtrl, key::kEnter},
      {"Backspace", "Backspace", "Backspace", 0, key::kBackspace},
      {"Tab", "Tab", "Tab", 0, key::kTab},
      {"Home", "Home", "Home", 0, key::kHome},
      {"End", "End", "End", 0, key::kEnd},
      {"PgUp", "PageUp", "PageUp", 0, key::kPgUp},
      {"PgDn", "PageDown", "PageDown", 0, key::kPgDn},
      {"Ins", "Insert", "Insert", 0, key::kIns},
      {"Del", "Delete", "Delete", 0, key::kDel},
      {"Up", "ArrowUp", "ArrowUp", 0, key::kUp},
      {"Down", "ArrowDown", "ArrowDown", 0, key::kDown},
      {"Left", "ArrowLeft", "ArrowLeft", 0, key::kLeft},
      {"Right", "ArrowRight", "ArrowRight", 0, key::kRight},
      {"keypad 2 without Num Lock", "ArrowDown", "Numpad2", 0, key::kDown},
      {"keypad 2 with Num Lock", "2", "Numpad2", 0, 0x0332},
      {"F1", "F1", "F1", 0, key::kF1},
      {"F5", "F5", "F5", 0, 0x3F00},
      {"F8", "F8", "F8", 0, key::kF8},
      {"F9", "F9", "F9", 0, key::kF9},
      {"F10", "F10", "F10", 0, key::kF10},
      {"F11 is not a key of the program", "F11", "F11", 0, 0},
      {"F0 is no key", "F0", "", 0, 0},
      {"F01 is no key", "F01", "", 0, 0},
      {"Alt-I", "i", "KeyI", kWebAlt, key::kAltI},
      {"Alt-D with Shift", "D", "KeyD", kWebAlt, key::kAltD},
      {"Alt-K on another layout", "\xC3\xA5", "KeyK", kWebAlt, key::kAltK},
      {"Alt with a digit", "1", "Digit1", kWebAlt, 0},
      {"Alt-F4 is the browser's", "F4", "F4", kWebAlt, 0},
      {"letter", "e", "KeyE", 0, 0x1265},
      {"capital", "N", "KeyN", 0, 0x314E},
      {"space", " ", "Space", 0, key::kSpace},
      {"hyphen", "-", "Minus", 0, 0x0C2D},
      {"AltGr types its character", "@", "KeyQ", kWebAlt | kWebCtrl | kWebAltGraph, 0x0340},
      {"Ctrl-C is the browser's", "c", "KeyC", kWebCtrl, 0},
      {"Meta-V is the browser's", "v", "KeyV", kWebMeta, 0},
      {"a code page 437 letter", "\xC3\xA9", "Digit2", 0, 0x0082},
      {"sharp s through AltGr", "\xC3\x9F", "KeyS", kWebAlt | kWebCtrl | kWebAltGraph, 0x00E1},
      {"a character code page 437 lacks", "\xE2\x82\xAC", "KeyE", 0, 0},
      {"two characters", "ab", "", 0, 0},
      {"a control character", "\x01", "", 0, 0},
      {"Shift alone", "Shift", "ShiftLeft", 0, 0},
      {"empty", "", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SCOPED_TRACE tags any failure with the case name, so one failing case does not hide the
    // others.
    EXPECT_EQ(web_key_word(c.key, c.code, c.mods), c.word);
  }
}

}  // namespace
}  // namespace kly::platform
