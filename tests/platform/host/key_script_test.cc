// The key-script reader: named keys, typed strings, screenshots, and the errors that stop a run
// before it starts.
#include "platform/host/key_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/bios_keyboard.h"

namespace kly::platform {
namespace {

// A step as text, so a case reads as a list: "k:1c0d" for a key word, "s:NAME" for a shot,
// "p:e2" / "r:3,24" for a mouse press / release on a square or a text cell.
std::vector<std::string> describe(const std::vector<ScriptStep>& steps) {
  std::vector<std::string> out;
  for (const ScriptStep& s : steps) {
    // A shot's name is copied as it is, so the cases can check that case and slashes survive.
    if (s.kind == ScriptStep::Kind::kShot) {
      out.push_back("s:" + s.shot);
    } else if (s.kind == ScriptStep::Kind::kPause) {
      out.push_back("pause");
    } else if (s.kind == ScriptStep::Kind::kPress || s.kind == ScriptStep::Kind::kRelease) {
      // An empty square name marks the text-cell form. That form is printed column first, as the
      // script writes it ("56,1").
      const std::string place = s.place.square.empty()
                                    ? std::to_string(s.place.col) + "," + std::to_string(s.place.row)
                                    : s.place.square;
      out.push_back((s.kind == ScriptStep::Kind::kPress ? "p:" : "r:") + place);
    } else {
      // %04x pads to four hex digits, so a code page byte with no scan code reads "k:0082".
      // Sixteen bytes hold "k:", the digits and the terminator.
      char buf[16];
      std::snprintf(buf, sizeof buf, "k:%04x", s.key);
      out.push_back(buf);
    }
  }
  return out;
}

// Each script must parse, and its steps are compared in order. A string types each character as
// its own key word, so a blank inside it gives 0x3920, the same as Space. The backslash escapes
// only a quote and itself; "\n" types a backslash and then n. A click becomes a press and a
// release on one place, and a drag becomes a press on its first place and a release on its second.
TEST(KeyScript, ReadsKeysStringsAndShots) {
  struct Case {
    const char* name;
    const char* script;
    std::vector<std::string> want;
  };
  // The empty and blank-only scripts parse to no steps and no error, so tab, carriage return and
  // line feed all count as blanks between tokens.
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
      {"UTF-8 letters of code page 437 type their codes",
       "\"R\xc3\xa9ti \xc3\x9f\xc3\xb1\"",
       {"k:1352", "k:0082", "k:1474", "k:1769", "k:3920", "k:00e1", "k:00a4"}},
      {"symbols and box drawing beyond Latin-1", "\"\xc2\xbd\xe2\x89\xa4\xe2\x95\x94\"",
       {"k:00ab", "k:00f3", "k:00c9"}},
      {"click on a square", "click:e2", {"p:e2", "r:e2"}},
      {"click on a text cell", "Click:56,1", {"p:56,1", "r:56,1"}},
      {"drag between squares", "drag:g1-f3 Enter", {"p:g1", "r:f3", "k:1c0d"}},
      {"drag between cells", "DRAG:0,0-79,24", {"p:0,0", "r:79,24"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ScriptStep> steps;
    std::string error;
    // ASSERT returns from the whole test, so a case that fails to parse stops the later cases and
    // prints the parser's error.
    ASSERT_TRUE(parse_key_script(c.script, &steps, &error)) << error;
    EXPECT_EQ(describe(steps), c.want);
  }
}

// Each script must fail. The error has to contain message_part and stay on one line. The check is
// a substring match, so the wording around the part may change. Bytes that are not UTF-8 are named
// as lower-case \x escapes, and characters without a code page 437 byte are named with their U+
// number.
TEST(KeyScript, RejectsWhatItCannotType) {
  struct Case {
    const char* name;
    const char* script;
    const char* message_part;
  };
  // The mouse cases show what a place accepts. Squares are lower-case files a to h with ranks 1 to
  // 9 rejected above 8 ("i9", "E2" fail). Cells run to column 79 ("80,0" fails while "79,24"
  // passes). A drag needs both of its ends.
  const Case cases[] = {
      {"bare text", "Esc e4 Enter", "unknown key 'e4'"},
      {"unknown key name", "F2", "unknown key 'F2'"},
      {"alt key not used by the screens", "Alt-X", "unknown key 'Alt-X'"},
      {"unterminated string", "Enter \"abc", "no closing quote"},
      {"string glued to a token", "\"ab\"Enter", "followed by a blank"},
      {"quote inside a token", "ab\"c\"", "quote inside"},
      {"shot without a name", "shot:", "needs a name"},
      {"character code page 437 lacks", "\"20 \xe2\x82\xac\"", "\xe2\x82\xac (U+20AC, not in code page 437)"},
      {"picture of a control code", "\"\xe2\x99\xa5\"", "U+2665"},
      {"bytes that are not UTF-8", "\"R\xe9ti\"", "\\xe9 (not UTF-8)"},
      {"cut-off UTF-8 sequence", "\"\xc3\"", "\\xc3 (not UTF-8)"},
      {"overlong UTF-8 form of a letter", "\"\xc1\xa1\"", "not UTF-8"},
      {"tab inside a string", "\"a\tb\"", "cannot type"},
      {"click off the board", "click:i9", "cannot read the mouse token"},
      {"click on a cell off the grid", "click:80,0", "cannot read the mouse token"},
      {"click without a place", "click:", "cannot read the mouse token"},
      {"drag without its end", "drag:e2", "cannot read the mouse token"},
      {"upper-case square", "click:E2", "cannot read the mouse token"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ScriptStep> steps;
    std::string error;
    // The steps vector is not checked after a failure; only the result and the message are.
    EXPECT_FALSE(parse_key_script(c.script, &steps, &error));
    EXPECT_NE(error.find(c.message_part), std::string::npos) << error;
    // The newline search keeps each message to one line, so a run can report it as a single line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
  }
}

// named_key ignores case and knows only its own spellings, so "PgDown" is no alias. An unknown or
// empty name gives 0, the same value that means no key elsewhere.
TEST(KeyScript, NamedKeyLookup) {
  EXPECT_EQ(named_key("PgDn"), key::kPgDn);
  EXPECT_EQ(named_key("pgdn"), key::kPgDn);
  EXPECT_EQ(named_key("PgDown"), 0);
  EXPECT_EQ(named_key(""), 0);
}

}  // namespace
}  // namespace kly::platform
