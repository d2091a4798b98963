// The key script that drives the program without a keyboard: tokens separated by white space. A
// named key (Esc Enter Space Backspace Home End PgUp PgDn Ins Del F1 F8 F9 F10 Up Down Left Right
// Alt-I Alt-D Alt-K Alt-E, in any letter case) is one key; a double-quoted string types its
// characters, blanks included, each with its US scan code (inside it \" is a quote and \\ a
// backslash); shot:NAME asks for a screenshot NAME.png and NAME.txt at that point; pause holds
// the following keys back from a program that only looks whether a key is waiting (an engine's
// search runs to its end) until it waits for one. Anything else is an error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kly::platform {

struct ScriptStep {
  enum class Kind { kKey, kShot, kPause };
  Kind kind;
  uint16_t key = 0;  // kKey: the BIOS key word
  std::string shot;  // kShot: the name, without extension
};

// Parses a whole script. On an error returns false and sets *error to one line naming the token.
bool parse_key_script(const std::string& text, std::vector<ScriptStep>* steps, std::string* error);

// The key word of a named key (as above), or 0 when the name is not one.
uint16_t named_key(const std::string& name);

}  // namespace kly::platform
