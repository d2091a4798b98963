// KLY.CFG: how a line is matched (blanks dropped, upper case, leading characters only), how the
// file is read (pieces of 79 characters, DOS text), and that a missing file changes nothing.
#include "app/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_cwd.h"

namespace kly::app {
namespace {

using ui::DisplaySettings;

// Compares all nine display fields, so a case fails when any field it did not mean to set moves
// from its default.
bool same(const DisplaySettings& a, const DisplaySettings& b) {
  return a.white_pieces == b.white_pieces && a.black_pieces == b.black_pieces &&
         a.light_squares == b.light_squares && a.dark_squares == b.dark_squares &&
         a.messages == b.messages && a.notes == b.notes && a.moves == b.moves &&
         a.alternate_moves == b.alternate_moves && a.display_notation == b.display_notation;
}

std::string describe(const DisplaySettings& s) {
  char out[120];
  std::snprintf(out, sizeof out, "white %d black %d light %d dark %d msg %d notes %d moves %d alt %d notation %d",
                s.white_pieces, s.black_pieces, s.light_squares, s.dark_squares, s.messages,
                s.notes, s.moves, s.alternate_moves, s.display_notation);
  return out;
}

// Value words match by their leading characters, so REDDISH reads as RED. A prefix that fits no
// word gives 255, as ENGLISHDESCRIPT and LIGHT do, and so do lines with no equals sign or no
// value. Only GREY is a word, not GRAY. A=B=RED fails because the value is all of B=RED after the
// first equals sign.
TEST(ConfigValue, WordsAreRecognisedByTheirLeadingCharacters) {
  struct Case {
    const char* line;
    int value;
  };
  const Case cases[] = {
      {"X=BLACK", 0},          {"X=BLUE", 1},           {"X=RED", 4},
      {"X=REDDISH", 4},        {"X=GRAY", 255},         {"X=GREY", 8},
      {"X=LIGHTBLUE", 9},      {"X=LIGHTGREEN", 10},    {"X=LIGHTCYAN", 11},
      {"X=LIGHTMAGEN", 13},    {"X=LIGHTMAGENTA", 13},  {"X=BRIGHTWHIT", 15},
      {"X=WHITE", 7},          {"X=ENGLISHDESCRIPTI", 33}, {"X=ENGLISHDESCRIPT", 255}, {"X=ENGLISHALGEBRAIC", 34},
      {"X=ENGLISHALGEBRA", 255}, {"X=LIGHT", 255},      {"X=", 255},
      {"NOEQUALS", 255},       {"A=B=RED", 255},        {"=YELLOW", 14},
      {"X=red", 255},  // CFGVALUE sees lines already upper-cased
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(CFGVALUE(c.line), c.value);
  }
}

class ReadConfig : public ::testing::Test {
 protected:
  test::TempCwd dir;
};

TEST_F(ReadConfig, LinesSetTheSettings) {
  struct Case {
    const char* name;
    std::string file;
    DisplaySettings want;
  };
  // A default DisplaySettings with one change applied, so each case lists only the fields it
  // expects to move.
  auto with = [](auto change) {
    DisplaySettings s;
    change(s);
    return s;
  };
  // The first read piece is 79 characters. With 79 X's before it, MOVES=RED arrives as a line of
  // its own. MOVES= plus 73 blanks also makes 79, so RED lands in the next piece with no equals
  // sign and nothing is set. The junk text is built with its length, 15, since its leading NUL
  // would end a plain C string.
  const Case cases[] = {
      {"blanks and lower case", "whitepieces = light red\n",
       with([](DisplaySettings& s) { s.white_pieces = 12; })},
      {"keyword by its first 10 characters", "WHITEPIECE=RED\n",
       with([](DisplaySettings& s) { s.white_pieces = 4; })},
      {"value word by its first characters", "LIGHTSQUARES=REDDISH\nDARKSQUARES=GRAY\n",
       with([](DisplaySettings& s) { s.light_squares = 4; })},
      {"any keyword takes any value word", "DISPLAYNOTATION=RED\nMOVES=ENGLISHALGEBRAIC\n",
       with([](DisplaySettings& s) { s.display_notation = 4; s.moves = 34; })},
      {"later lines win", "MOVES=BLUE\nMOVES=RED\n", with([](DisplaySettings& s) { s.moves = 4; })},
      {"a leading tab hides the keyword", "\tMOVES=RED\n", DisplaySettings{}},
      {"unknown keyword or no equals sign", "COLOURS=RED\nMOVES RED\n\n", DisplaySettings{}},
      {"every keyword",
       "WHITEPIECES=YELLOW\nBLACKPIECES=BLUE\nLIGHTSQUARES=CYAN\nDARKSQUARES=GREEN\n"
       "MESSAGES=LIGHTCYAN\nNOTES=BROWN\nMOVES=MAGENTA\nALTERNATEMOVES=LIGHTGREEN\n"
       "DISPLAYNOTATION=ENGLISHALGEBRAIC\n",
       with([](DisplaySettings& s) {
         s.white_pieces = 14; s.black_pieces = 1; s.light_squares = 3; s.dark_squares = 2;
         s.messages = 11; s.notes = 6; s.moves = 5; s.alternate_moves = 10; s.display_notation = 34;
       })},
      {"DOS line ends and no line end at the end", "NOTES=RED\r\nMOVES=GREEN",
       with([](DisplaySettings& s) { s.notes = 4; s.moves = 2; })},
      {"Ctrl-Z ends the text", "NOTES=RED\n\x1aMOVES=GREEN\n",
       with([](DisplaySettings& s) { s.notes = 4; })},
      {"a long line is read in pieces of 79", std::string(79, 'X') + "MOVES=RED\n",
       with([](DisplaySettings& s) { s.moves = 4; })},
      {"blanks go after the line is cut into pieces", "MOVES=" + std::string(73, ' ') + "RED\n",
       DisplaySettings{}},
      {"binary junk is skipped", std::string("\0\xff=RED\nNOTES=\xc0\n", 15) + "MOVES=CYAN\n",
       with([](DisplaySettings& s) { s.moves = 3; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same file and starts from fresh settings, so no case sees another's
    // lines.
    dir.write("KLY.CFG", c.file);
    DisplaySettings s;
    EXPECT_EQ(READCFG(s), 0);
    EXPECT_TRUE(same(s, c.want)) << describe(s) << "\nwant " << describe(c.want);
  }
}

// Only kly.cfg exists, so the read has to find the file under a name that differs from KLY.CFG in
// case.
TEST_F(ReadConfig, TheFileNameMatchesWithoutRegardToCase) {
  dir.write("kly.cfg", "NOTES=RED\n");
  DisplaySettings s;
  READCFG(s);
  EXPECT_EQ(s.notes, 4);
}

TEST_F(ReadConfig, NoFileOrNoReadableFileLeavesTheSettings) {
  DisplaySettings s;
  s.moves = 9;  // what was there before stays
  EXPECT_EQ(READCFG(s), 0);
  EXPECT_EQ(s.moves, 9);

  // A folder by the file's name cannot be read as text; READCFG still returns 0 and keeps the
  // settings, moves = 9 among them.
  std::filesystem::create_directory(dir.path() / "KLY.CFG");  // a folder, not a file
  EXPECT_EQ(READCFG(s), 0);
  EXPECT_TRUE(same(s, [] { DisplaySettings d; d.moves = 9; return d; }()));
}

}  // namespace
}  // namespace kly::app

namespace kly::app {
namespace {

// Unlike the display lines, the path keeps its case and inner blanks and loses only the blanks
// around it and the carriage return. The keyword must match whole, so ENGINES and ENGINETIMES are
// skipped. A time that is not a number, is 0 or is 99999999 leaves kDefaultAnalysisTime.
TEST_F(ReadConfig, AnalysisProgramLines) {
  struct Case {
    const char* name;
    std::string file;
    std::string path;
    int time_ms;
  };
  // 5 + 90 + 10 characters make a 105-character path, 112 with ENGINE=, well past a 79-character
  // piece, yet the path comes back whole.
  const std::string long_path = "/opt/" + std::string(90, 'e') + "/My Engine";
  const Case cases[] = {
      {"none", "MOVES=RED\n", "", ui::kDefaultAnalysisTime},
      {"path kept as written, blanks around it dropped", "engine =  /usr/games/Stockfish 15 \r\n",
       "/usr/games/Stockfish 15", ui::kDefaultAnalysisTime},
      {"time", "ENGINE=/e\nEngineTime = 2500\n", "/e", 2500},
      {"a bad time is skipped", "ENGINETIME=fast\nENGINETIME=0\nENGINETIME=99999999\n", "",
       ui::kDefaultAnalysisTime},
      {"later lines win", "ENGINE=/a\nENGINE=/b\n", "/b", ui::kDefaultAnalysisTime},
      {"a path longer than a read piece", "ENGINE=" + long_path + "\n", long_path, ui::kDefaultAnalysisTime},
      {"no line end at the end", "ENGINETIME=300", "", 300},
      {"a similar keyword is not it", "ENGINES=/x\nENGINETIMES=5\n", "", ui::kDefaultAnalysisTime},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("KLY.CFG", c.file);
    DisplaySettings s;
    ui::AnalysisSettings a;
    EXPECT_EQ(READCFG(s, &a), 0);
    EXPECT_EQ(a.path, c.path);
    EXPECT_EQ(a.time_ms, c.time_ms);
  }
  // The display settings do not see the analysis program's lines.
  dir.write("KLY.CFG", "ENGINE=RED\nENGINETIME=BLUE\n");
  DisplaySettings s;
  READCFG(s);
  EXPECT_TRUE(same(s, DisplaySettings{})) << describe(s);
}

// FIRST sets the flag and ALTERNATE clears it, while FIRSTLY or an empty value is skipped and
// leaves what an earlier line set; none of these lines touch the display settings.
TEST_F(ReadConfig, MainLineLine) {
  struct Case {
    const char* name;
    std::string file;
    bool open_on_main_line;
  };
  const Case cases[] = {
      {"none: the first alternate", "ENGINE=/e\n", false},
      {"FIRST, in any case, blanks around", "  mainline =  first \r\n", true},
      {"no line end at the end", "MAINLINE=FIRST", true},
      {"later lines win", "MAINLINE=FIRST\nMAINLINE=ALTERNATE\n", false},
      {"an unknown value is skipped", "MAINLINE=FIRST\nMAINLINE=FIRSTLY\nMAINLINE=\n", true},
      {"a similar keyword is not it", "MAINLINES=FIRST\nMAIN=FIRST\n", false},
      {"a tab inside the keyword is dropped, as the analysis lines' are", "MAIN\tLINE=FIRST\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("KLY.CFG", c.file);
    DisplaySettings s;
    ui::AnalysisSettings a;
    // Starts false in each case, so a file with no MAINLINE line must leave it false.
    bool open_on_main_line = false;
    EXPECT_EQ(READCFG(s, &a, &open_on_main_line), 0);
    EXPECT_EQ(open_on_main_line, c.open_on_main_line);
    EXPECT_TRUE(same(s, DisplaySettings{})) << describe(s);
  }
}

}  // namespace
}  // namespace kly::app
