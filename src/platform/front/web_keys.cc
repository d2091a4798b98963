#include "platform/front/web_keys.h"

#include "platform/pc/bios_keyboard.h"
#include "platform/pc/cp437.h"

namespace kly::platform {
namespace {

struct NamedKey {
  std::string_view name;
  uint16_t word;
};

// The `key` names of the keys that type no character. The keypad's second meanings (Home on 7
// without Num Lock ...) arrive under the same names.
constexpr NamedKey kNamedKeys[] = {
    {"Escape", key::kEsc},    {"Enter", key::kEnter},    {"Backspace", key::kBackspace},
    {"Tab", key::kTab},       {"Home", key::kHome},      {"End", key::kEnd},
    {"PageUp", key::kPgUp},   {"PageDown", key::kPgDn},  {"Insert", key::kIns},
    {"Delete", key::kDel},    {"ArrowUp", key::kUp},     {"ArrowDown", key::kDown},
    {"ArrowLeft", key::kLeft}, {"ArrowRight", key::kRight},
};

// F1 .. F10: scan codes 0x3B .. 0x44, no character.
uint16_t function_key(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return 0;
  int n = 0;
  for (char c : key.substr(1)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > 10 || (key.size() == 3 && key[1] == '0')) return 0;
  return static_cast<uint16_t>((0x3A + n) << 8);
}

}  // namespace

uint16_t web_key_word(std::string_view key, std::string_view code, unsigned modifiers) {
  const bool altgr = (modifiers & kWebAltGraph) != 0;
  if ((modifiers & kWebAlt) && !altgr) {  // Alt-letter: the letter key's scan code, no character
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
      return static_cast<uint16_t>(key_word_for_char(static_cast<char>(code[3] - 'A' + 'a')) &
                                   0xFF00);
    }
    return 0;
  }
  for (const NamedKey& k : kNamedKeys) {
    if (key == k.name) return k.word;
  }
  if (const uint16_t f = function_key(key)) return f;
  // A typed character: one Unicode character that code page 437 holds as text (é arrives as its
  // code with scan code 0, as in the window).
  size_t i = 0;
  const char32_t cp = next_utf8(key, i);
  if (i != key.size()) return 0;
  const uint8_t typed = cp437_text_code(cp);
  if (typed == 0) return 0;
  if ((modifiers & kWebMeta) || ((modifiers & kWebCtrl) && !altgr)) return 0;
  return key_word_for_char(static_cast<char>(typed));
}

}  // namespace kly::platform
