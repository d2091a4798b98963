// The key-script reader: named keys, typed strings, screenshots, and the errors that stop a run
// before it starts.
#include "platform/key_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bios_keyboard.h"

namespace kly::platform {
namespace {

// A step as text, so a case reads as a list: "k:1c0d" for a key word, "s:NAME" for a shot.
std::vector<std::string> describe(const std::vector<ScriptStep>& steps) {
  std::vector<std::string> out;
  for (const ScriptStep& s : steps) {
    // A shot's name is copied as it is, so the cases can check that case and slashes survive.
    if (s.kind == ScriptStep::Kind::kShot) {
      out.push_back("s:" + s.shot);
    } else if (s.kind == ScriptStep::Kind::kPause) {
      out.push_back("pause");
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "k:%04x", s.key);
      out.push_back(buf);
    }
  }
  return out;
}

// Each script must parse, and its steps are compared in order. A string types each character as
// its own key word, so the blank in "Go d" gives 0x3920, the same as Space. The backslash escapes
// only a quote and itself, so "\n" types a backslash and then n. An empty string adds no steps.
TEST(KeyScript, ReadsKeysStringsAndShots) {
  struct Case {
    const char* name;
    const char* script;
    std::vector<std::string> want;
  };
  // The empty and blank-only scripts give no steps and no error, so tab, carriage return and line
  // feed all separate tokens. Key names match in any case, while shot names keep theirs.
  const Case cases[] = {
      {"empty", "", {}},
      {"blank lines only", " \n\t \r\n", {}},
      {"named keys", "Esc Enter Space Backspace", {"k:011b", "k:1c0d", "k:3920", "k:0e08"}},
      {"navigation keys",
       "Home End PgUp PgDn Ins Del Up Down Left Right",
       {"k:4700", "k:4f00", "k:4900", "k:5100", "k:5200", "k:5300", "k:4800", "k:5000", "k:4b00",
        "k:4d00"}},
      {"function and alt keys",
       "F1 F8 F9 F10 Alt-I Alt-D Alt-K",
       {"k:3b00", "k:4200", "k:4300", "k:4400", "k:1700", "k:2000", "k:2500"}},
      {"names in any case", "esc ENTER alt-i f10", {"k:011b", "k:1c0d", "k:1700", "k:4400"}},
      {"Alt-E and a pause", "Alt-E pause shot:x PAUSE Esc", {"k:1200", "pause", "s:x", "pause", "k:011b"}},
      {"a string types its characters with blanks",
       "\"Go d\"",
       {"k:2247", "k:186f", "k:3920", "k:2064"}},
      {"strings and keys on several lines",
       "\"e4\"\nEnter\n  \"Nf3\" Enter",
       {"k:1265", "k:0534", "k:1c0d", "k:314e", "k:2166", "k:0433", "k:1c0d"}},
      {"escaped quote and backslash", "\"a\\\"\\\\\"", {"k:1e61", "k:2822", "k:2b5c"}},
      {"a lone backslash is typed", "\"\\n\"", {"k:2b5c", "k:316e"}},
      {"empty string types nothing", "\"\" Esc", {"k:011b"}},
      {"shots between keys", "shot:start Esc shot:end", {"s:start", "k:011b", "s:end"}},
      {"shot names keep their case and slashes", "SHOT:Out/Start", {"s:Out/Start"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ScriptStep> steps;
    std::string error;
    // ASSERT returns from the whole test, so the first case that fails to parse stops the rest and
    // prints the parser's error.
    ASSERT_TRUE(parse_key_script(c.script, &steps, &error)) << error;
    EXPECT_EQ(describe(steps), c.want);
  }
}

// Each script must fail with a one-line error that contains message_part. The check is a substring
// match, so the surrounding wording may change. Bare words such as "e4" are read as key names and
// rejected, and a quoted string must stand apart from the tokens next to it.
TEST(KeyScript, RejectsWhatItCannotType) {
  struct Case {
    const char* name;
    const char* script;
    const char* message_part;
  };
  // Any byte outside ASCII and a tab inside a string are both refused with "cannot type". Only the
  // printable characters and the named keys can be typed.
  const Case cases[] = {
      {"bare text", "Esc e4 Enter", "unknown key 'e4'"},
      {"unknown key name", "F2", "unknown key 'F2'"},
      {"alt key not used by the screens", "Alt-X", "unknown key 'Alt-X'"},
      {"unterminated string", "Enter \"abc", "no closing quote"},
      {"string glued to a token", "\"ab\"Enter", "followed by a blank"},
      {"quote inside a token", "ab\"c\"", "quote inside"},
      {"shot without a name", "shot:", "needs a name"},
      {"character outside ASCII", "\"caf\xc3\xa9\"", "cannot type"},
      {"tab inside a string", "\"a\tb\"", "cannot type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_FALSE(parse_key_script(c.script, &steps, &error));
    EXPECT_NE(error.find(c.message_part), std::string::npos) << error;
    // The newline search holds every error to a single line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
  }
}

// named_key ignores case and knows only its own spellings, so "PgDown" is no alias. An unknown or
// empty name gives 0.
TEST(KeyScript, NamedKeyLookup) {
  EXPECT_EQ(named_key("PgDn"), key::kPgDn);
  EXPECT_EQ(named_key("pgdn"), key::kPgDn);
  EXPECT_EQ(named_key("PgDown"), 0);
  EXPECT_EQ(named_key(""), 0);
}

}  // namespace
}  // namespace kly::platform
