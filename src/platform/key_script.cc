// The key-script reader: a small tokenizer over white space and double-quoted strings.
#include "platform/key_script.h"

#include <cctype>

#include "platform/bios_keyboard.h"

namespace kly::platform {
namespace {

// Pairs a script spelling with its BIOS key word; named_key returns the first match in table
// order.
struct NamedKey {
  const char* name;
  uint16_t word;
};

// Every word must be nonzero, since 0 is what named_key returns for "not a name".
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
};

// Both strings must end together: "Es" against "Esc" is false. The unsigned char casts keep
// tolower defined for bytes above 127.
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

// Keeps bytes 32..126 and writes every other byte as \x with two hex digits, so a newline becomes
// \x0a.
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

// The double-quoted string at text[i]: each character becomes its key. On return i is past the
// closing quote.
bool read_string(const std::string& text, size_t& i, std::vector<ScriptStep>* steps,
                 std::string* error) {
  const size_t n = text.size();
  // Remembers the opening quote's offset for error messages, and i++ steps past that quote.
  const size_t start = i++;
  bool closed = false;
  while (i < n) {
    char c = text[i++];
    if (c == '"') {
      closed = true;
      break;
    }
    if (c == '\\' && i < n && (text[i] == '"' || text[i] == '\\')) c = text[i++];
    const auto u = static_cast<unsigned char>(c);
    // Only bytes 32..126 can be typed. A tab inside a string, or any byte of a non-ASCII UTF-8
    // character, fails the parse at its first byte, shown as \x09 or the like.
    if (u < 32 || u > 126) {
      *error = "key script: cannot type the character " + printable(std::string(1, c)) +
               " in the string starting at offset " + std::to_string(start);
      return false;
    }
    // key_word_for_char gives the character its US scan code.
    steps->push_back({ScriptStep::Kind::kKey, key_word_for_char(c), {}});
  }
  if (!closed) {
    *error = "key script: the string starting at offset " + std::to_string(start) +
             " has no closing quote";
    return false;
  }
  // A string glued to a following token, as "ab"x, is refused; the text ending right after the
  // quote is fine.
  if (i < n && !is_space(text[i])) {
    *error = "key script: a string must be followed by a blank (offset " + std::to_string(i) + ")";
    return false;
  }
  return true;
}

}  // namespace

uint16_t named_key(const std::string& name) {
  for (const NamedKey& k : kNamedKeys) {
    if (equal_ignoring_case(name, k.name)) return k.word;
  }
  return 0;
}

bool parse_key_script(const std::string& text, std::vector<ScriptStep>* steps, std::string* error) {
  // Because steps is cleared first, on failure it holds the steps parsed before the error.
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
    // The name is the rest of the token with its case kept, so "SHOT:end" asks for "end".
    if (token.size() > 5 && equal_ignoring_case(token.substr(0, 5), "shot:")) {
      steps->push_back({ScriptStep::Kind::kShot, 0, token.substr(5)});
      continue;
    }
    if (equal_ignoring_case(token, "pause")) {
      steps->push_back({ScriptStep::Kind::kPause, 0, {}});
      continue;
    }
    // Case-insensitive, so "esc" and "ESC" both give key::kEsc.
    if (const uint16_t word = named_key(token)) {
      steps->push_back({ScriptStep::Kind::kKey, word, {}});
      continue;
    }
    // The error is chosen in this order: a bare "shot:", then a quote inside a token, then an
    // unknown key with the string form suggested.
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
