// The key-script reader: a small tokenizer over white space and double-quoted strings.
#include "platform/host/key_script.h"

#include <cctype>
#include <cstdio>

#include "platform/pc/bios_keyboard.h"
#include "platform/pc/cp437.h"

namespace kly::platform {
namespace {

// Pairs a script spelling with its BIOS key word; named_key walks kNamedKeys in order and returns
// the first match.
struct NamedKey {
  const char* name;
  uint16_t word;
};

// Every word here must be nonzero, because named_key returns 0 for "not a name" and
// parse_key_script treats 0 as no match, so a zero word would be reported as an unknown key.
constexpr NamedKey kNamedKeys[] = {
    {"Esc", key::kEsc},     {"Enter", key::kEnter},
    {"Space", key::kSpace}, {"Backspace", key::kBackspace},
    {"Home", key::kHome},   {"End", key::kEnd},
    {"PgUp", key::kPgUp},   {"PgDn", key::kPgDn},
    {"Ins", key::kIns},     {"Del", key::kDel},
    {"F1", key::kF1},       {"F8", key::kF8},
    {"F9", key::kF9},       {"F10", key::kF10},
    {"Up", key::kUp},       {"Down", key::kDown},
    {"Left", key::kLeft},   {"Right", key::kRight},
    {"Alt-I", key::kAltI},  {"Alt-D", key::kAltD},
    {"Alt-K", key::kAltK},  {"Alt-E", key::kAltE},
    {"Alt-U", key::kAltU},  {"Alt-R", key::kAltR},
    {"Alt-B", key::kAltB},  {"Alt-F", key::kAltF},
    {"Alt-N", key::kAltN},
    {"Alt-T", key::kAltT},
};

// Both strings must end together: "Es" against "Esc" stops with 'c' left in b, and "Escx" against
// "Esc" stops with a byte left in a, so both are false. The unsigned char casts keep tolower
// defined for bytes above 127.
bool equal_ignoring_case(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return i == a.size() && b[i] == '\0';
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Keeps bytes 32..126 and writes every other byte as \x with two lowercase hex digits, so a tab
// becomes \x09 and an error message stays one line of ASCII.
std::string printable(const std::string& s) {
  std::string out;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 32 && u < 127) {
      out += c;
    } else {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

// A character a string cannot type, as the error names it: a character beyond ASCII as itself
// with its Unicode number, anything else by its bytes.
std::string shown_character(const std::string& text, size_t from, size_t to, char32_t cp) {
  if (cp == kBadUtf8) return printable(text.substr(from, to - from)) + " (not UTF-8)";
  if (cp < 0x80) return printable(text.substr(from, to - from));
  char number[16];
  std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(cp));
  // A character beyond ASCII is copied as its own UTF-8 bytes, not through printable; %04X pads to
  // four digits, so é (0xE9) shows as "é (U+00E9, not in code page 437)".
  return text.substr(from, to - from) + " (" + number + ", not in code page 437)";
}

// The double-quoted string at text[i]: each character becomes its key. On return i is past the
// closing quote.
bool read_string(const std::string& text, size_t& i, std::vector<ScriptStep>* steps,
                 std::string* error) {
  const size_t n = text.size();
  // Remembers the offset of the opening quote for error messages, and i++ steps past that quote.
  const size_t start = i++;
  bool closed = false;
  while (i < n) {
    // Keeps the first byte of this character so the error can quote all of its bytes, since
    // next_utf8 has already moved i past them.
    const size_t at = i;
    char32_t cp = next_utf8(text, i);
    if (cp == '"') {
      closed = true;
      break;
    }
    if (cp == '\\' && i < n && (text[i] == '"' || text[i] == '\\'))
      cp = static_cast<uint8_t>(text[i++]);
    const uint8_t code = cp437_text_code(cp);
    // A code of 0 means the character cannot be typed, and the whole parse fails at the first such
    // character; steps pushed before it stay in *steps.
    if (code == 0) {
      *error = "key script: cannot type the character " + shown_character(text, at, i, cp) +
               " in the string starting at offset " + std::to_string(start);
      return false;
    }
    // The 437 code goes through key_word_for_char as a char: ASCII gets its US scan code, and a
    // code above 126 gets scan code 0 with the code in the low byte.
    steps->push_back({ScriptStep::Kind::kKey, key_word_for_char(static_cast<char>(code)), {}, {}});
  }
  if (!closed) {
    *error = "key script: the string starting at offset " + std::to_string(start) +
             " has no closing quote";
    return false;
  }
  // A string glued to a following token, as "ab"x, is refused; the text ending right after the
  // closing quote is accepted.
  if (i < n && !is_space(text[i])) {
    *error = "key script: a string must be followed by a blank (offset " + std::to_string(i) + ")";
    return false;
  }
  return true;
}

// A place of a mouse token: a square a1..h8 or COL,ROW within the text grid.
bool read_place(const std::string& text, MousePlace* place) {
  // Squares are lowercase only, so "E2" falls through to the COL,ROW path and fails there for lack
  // of a comma.
  if (text.size() == 2 && text[0] >= 'a' && text[0] <= 'h' && text[1] >= '1' && text[1] <= '8') {
    place->square = text;
    return true;
  }
  const size_t comma = text.find(',');
  // The comma needs at least one character on each side: ",5", "5," and "5" are refused.
  if (comma == std::string::npos || comma == 0 || comma + 1 >= text.size()) return false;
  int numbers[2] = {0, 0};
  const std::string parts[2] = {text.substr(0, comma), text.substr(comma + 1)};
  for (int k = 0; k < 2; ++k) {
    // At most two digits per number, so "079,1" fails here even though 79 is in range.
    if (parts[k].size() > 2) return false;
    for (char c : parts[k]) {
      if (c < '0' || c > '9') return false;
      numbers[k] = numbers[k] * 10 + (c - '0');
    }
  }
  // "79,24" gives the last cell, column 79 and row 24, while "80,0" is refused. Clearing square is
  // what marks the place as a cell.
  if (numbers[0] > 79 || numbers[1] > 24) return false;
  place->square.clear();
  place->col = numbers[0];
  place->row = numbers[1];
  return true;
}

// click:PLACE or drag:PLACE-PLACE as a press and a release; false when the token is neither.
bool read_mouse_token(const std::string& token, std::vector<ScriptStep>* steps) {
  MousePlace from, to;
  if (token.size() > 6 && equal_ignoring_case(token.substr(0, 6), "click:")) {
    if (!read_place(token.substr(6), &from)) return false;
    // A click presses and releases at the same place.
    to = from;
  } else if (token.size() > 5 && equal_ignoring_case(token.substr(0, 5), "drag:")) {
    const std::string rest = token.substr(5);
    // Splits at the first dash: "e2-e4" gives "e2" and "e4", and "e2-" fails in read_place.
    const size_t dash = rest.find('-');
    if (dash == std::string::npos || !read_place(rest.substr(0, dash), &from) ||
        !read_place(rest.substr(dash + 1), &to)) {
      return false;
    }
  } else {
    return false;
  }
  // Mouse steps carry key 0; a drag presses at from and releases at to.
  steps->push_back({ScriptStep::Kind::kPress, 0, {}, from});
  steps->push_back({ScriptStep::Kind::kRelease, 0, {}, to});
  return true;
}

// Uses >= where read_mouse_token uses >, so a bare "click:" or a malformed place still counts as a
// mouse token and gets the mouse error rather than "unknown key".
bool looks_like_mouse_token(const std::string& token) {
  return (token.size() >= 6 && equal_ignoring_case(token.substr(0, 6), "click:")) ||
         (token.size() >= 5 && equal_ignoring_case(token.substr(0, 5), "drag:"));
}

}  // namespace

uint16_t named_key(const std::string& name) {
  for (const NamedKey& k : kNamedKeys) {
    if (equal_ignoring_case(name, k.name)) return k.word;
  }
  return 0;
}

bool parse_key_script(const std::string& text, std::vector<ScriptStep>* steps, std::string* error) {
  // Because steps is cleared first, on failure it holds exactly the steps parsed before the error.
  steps->clear();
  size_t i = 0;
  const size_t n = text.size();
  while (true) {
    while (i < n && is_space(text[i])) ++i;
    // Empty or all-blank text is a valid script with no steps.
    if (i >= n) return true;
    if (text[i] == '"') {
      if (!read_string(text, i, steps, error)) return false;
      continue;
    }
    const size_t start = i;
    while (i < n && !is_space(text[i])) ++i;
    const std::string token = text.substr(start, i - start);
    // "shot:" is checked before pause, mouse tokens and key names. The name is the rest of the
    // token with its case kept, so "SHOT:end" asks for shot "end".
    if (token.size() > 5 && equal_ignoring_case(token.substr(0, 5), "shot:")) {
      steps->push_back({ScriptStep::Kind::kShot, 0, token.substr(5), {}});
      continue;
    }
    if (equal_ignoring_case(token, "pause")) {
      steps->push_back({ScriptStep::Kind::kPause, 0, {}, {}});
      continue;
    }
    // read_mouse_token pushes its press and release itself.
    if (read_mouse_token(token, steps)) continue;
    if (looks_like_mouse_token(token)) {
      *error = "key script: cannot read the mouse token '" + printable(token) +
               "' (click:e2, click:COL,ROW, drag:e2-e4, drag:COL,ROW-COL,ROW)";
      return false;
    }
    if (const uint16_t word = named_key(token)) {
      steps->push_back({ScriptStep::Kind::kKey, word, {}, {}});
      continue;
    }
    // The error is chosen in this order: a bare "shot:", then a stray quote inside a token (as
    // ab"c), then an unknown key with the string form suggested.
    if (equal_ignoring_case(token, "shot:")) {
      *error = "key script: shot: needs a name (shot:NAME)";
    } else if (token.find('"') != std::string::npos) {
      *error = "key script: a quote inside the token '" + printable(token) +
               "' (a string starts with a quote after a blank)";
    } else {
      *error = "key script: unknown key '" + printable(token) + "' (type text as \"" +
               printable(token) + "\")";
    }
    return false;
  }
}

}  // namespace kly::platform
