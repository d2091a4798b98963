// The key script that drives the program without a keyboard: tokens separated by white space. A
// named key (Esc Enter Space Backspace Home End PgUp PgDn Ins Del F1 F8 F9 F10 Up Down Left Right
// Alt-I Alt-D Alt-K Alt-E Alt-U Alt-R Alt-B Alt-F Alt-N, in any letter case) is one key; a
// double-quoted string types its characters, blanks included, each with its US scan code (inside it \" is a
// quote and \\ a backslash); the string is UTF-8, and a character of code page 437 beyond ASCII
// (é, ß, ½) types its 437 code;
// shot:NAME asks for a screenshot NAME.png and NAME.txt at that point. The mouse: click:PLACE
// presses and releases the left button at a place, drag:PLACE-PLACE presses it at the first and
// releases it at the second; a place is a board square (e2, as the board is drawn at that moment)
// or a text cell COL,ROW (column 0-79, row 0-24), the pointer at its middle. pause holds the
// following steps back from work that polls for a key to stop it (an engine's search then runs
// to its end); the screens pass it. Anything else is an error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kly::platform {

// Where a mouse step points: a board square by name ("e2") or a text cell.
struct MousePlace {
  std::string square;  // "" for a cell
  int col = 0, row = 0;
};

struct ScriptStep {
  enum class Kind { kKey, kShot, kPress, kRelease, kPause };
  Kind kind;
  uint16_t key = 0;  // kKey: the BIOS key word
  std::string shot;  // kShot: the name, without extension
  MousePlace place;  // kPress, kRelease: where the left button goes down or up
};

// Parses a whole script. On an error returns false and sets *error to one line naming the token.
bool parse_key_script(const std::string& text, std::vector<ScriptStep>* steps, std::string* error);

// The key word of a named key (as above), or 0 when the name is not one.
uint16_t named_key(const std::string& name);

}  // namespace kly::platform
