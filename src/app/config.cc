/*
 * Reads KLY.CFG with the DOS file calls and applies the same text in two ways. TextReader hands
 * out pieces of at most 79 characters, and each piece goes straight to apply_config_line. That
 * function drops the piece's spaces, upper-cases it, and looks up the value word after "=" in
 * kConfigValues before the keyword in kConfigKeywords, both by leading characters. The pieces are
 * also joined back into whole lines, which split_whole_line cuts at "=" for the analysis and
 * main-line keywords.
 */
#include "app/config.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/pc/dos_files.h"

namespace kly::app {

// The sixteen colour words give 0 to 15 in table order and the last two give the notation
// constants, so one table serves every keyword. Matching starts at the text right after "=", so
// "LIGHTBLUE" is never taken for "BLUE", and "BRIGHTWHITE" needs only its first 10 characters,
// "BRIGHTWHIT".
const ConfigWord kConfigValues[18] = {
    {"BLACK", 5, 0},         {"BLUE", 4, 1},
    {"GREEN", 5, 2},         {"CYAN", 4, 3},
    {"RED", 3, 4},           {"MAGENTA", 7, 5},
    {"BROWN", 5, 6},         {"WHITE", 5, 7},
    {"GREY", 4, 8},          {"LIGHTBLUE", 9, 9},
    {"LIGHTGREEN", 10, 10},  {"LIGHTCYAN", 9, 11},
    {"LIGHTRED", 8, 12},     {"LIGHTMAGENTA", 10, 13},
    {"YELLOW", 6, 14},       {"BRIGHTWHITE", 10, 15},
    {"ENGLISHDESCRIPTIVE", 16, ui::kNotationDescriptive},
    {"ENGLISHALGEBRAIC", 16, ui::kNotationAlgebraic},
};

// Keywords are matched from the start of the line. For example "LightSquares = Grey" becomes
// "LIGHTSQUARES=GREY"; "GREY" gives 8, and the first 10 characters "LIGHTSQUAR" pick
// light_squares, which is set to 8.
const ConfigKeyword kConfigKeywords[9] = {
    {"WHITEPIECES", 10, &ui::DisplaySettings::white_pieces},
    {"BLACKPIECES", 10, &ui::DisplaySettings::black_pieces},
    {"LIGHTSQUARES", 10, &ui::DisplaySettings::light_squares},
    {"DARKSQUARES", 10, &ui::DisplaySettings::dark_squares},
    {"MESSAGES", 8, &ui::DisplaySettings::messages},
    {"NOTES", 5, &ui::DisplaySettings::notes},
    {"MOVES", 5, &ui::DisplaySettings::moves},
    {"ALTERNATEMOVES", 10, &ui::DisplaySettings::alternate_moves},
    {"DISPLAYNOTATION", 10, &ui::DisplaySettings::display_notation},
};

namespace {

// The file read as text: a carriage return before a line feed is dropped and a Ctrl-Z ends the
// file, as text reading did on DOS.
class TextReader {
 public:
  explicit TextReader(int fd) : fd_(fd) {}

  // fgets-like: up to kConfigPiece characters, ending after a line feed; false at the end.
  bool read_piece(char (&out)[kConfigPiece + 1]) {
    int n = 0;
    while (n < kConfigPiece) {
      int c = get();
      if (c < 0) break;
      // A CR is dropped only when a LF follows it; a lone CR is kept. The peek after get may
      // refill the buffer, which does no harm because the CR was already taken, so a CR LF pair
      // split across two 512-byte reads still folds to one LF.
      if (c == '\r' && peek() == '\n') c = get();
      out[n++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    out[n] = '\0';
    return n > 0;
  }

 private:
  int peek() {
    if (pos_ == len_ && !fill()) return -1;
    // Ctrl-Z is never consumed: every later peek sees it again and reports the end, so nothing
    // after it is read.
    return static_cast<unsigned char>(buffer_[pos_]) == 0x1A ? -1 : static_cast<unsigned char>(buffer_[pos_]);
  }
  int get() {
    const int c = peek();
    if (c >= 0) ++pos_;
    return c;
  }
  bool fill() {
    // Once a read gives zero or an error, no further read is tried.
    if (done_) return false;
    const long got = platform::dos_read(fd_, buffer_, sizeof buffer_);
    if (got <= 0) {
      done_ = true;
      return false;
    }
    len_ = got;
    pos_ = 0;
    return true;
  }

  int fd_;
  char buffer_[512];
  long len_ = 0, pos_ = 0;
  bool done_ = false;
};

bool starts_with(const char* text, const char* word, int compared) {
  return std::strncmp(text, word, static_cast<size_t>(compared)) == 0;
}

}  // namespace

int CFGVALUE(const char* line) {
  const char* equals = std::strchr(line, '=');
  if (!equals) return kNoConfigValue;
  for (const ConfigWord& w : kConfigValues)
    if (starts_with(equals + 1, w.word, w.compared)) return w.value;
  return kNoConfigValue;
}

void apply_config_line(ui::DisplaySettings& settings, const char* line) {
  char copy[kConfigPiece + 1];
  size_t n = 0;
  for (const char* p = line; *p && n < kConfigPiece; ++p) {
    if (*p == ' ') continue;
    // Only spaces are dropped here. The line end stays in the copy but never matters, since only
    // leading characters are compared.
    copy[n++] = (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 'a' + 'A') : *p;
  }
  copy[n] = '\0';

  const int value = CFGVALUE(copy);
  // The value is looked up first, so a line whose value word is unknown changes nothing, whatever
  // its keyword.
  if (value == kNoConfigValue) return;
  for (const ConfigKeyword& k : kConfigKeywords) {
    if (starts_with(copy, k.word, k.compared)) {
      settings.*k.setting = static_cast<uint8_t>(value);
      return;
    }
  }
}

namespace {

// A whole line's keyword (blanks and tabs dropped, upper case) and value (as written, without
// blanks at its ends); false without "=".
bool split_whole_line(const std::string& line, std::string& keyword, std::string& value) {
  const size_t equals = line.find('=');
  if (equals == std::string::npos) return false;
  keyword.clear();
  for (char c : line.substr(0, equals))
    if (c != ' ' && c != '\t') keyword += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const size_t first = line.find_first_not_of(" \t", equals + 1);
  const size_t last = line.find_last_not_of(" \t\r\n");
  // For example, "KEY=  \n" finds first at the "\n" but last at the "=", so last < first and the
  // value is empty.
  value = first == std::string::npos || last < first ? "" : line.substr(first, last - first + 1);
  return true;
}

}  // namespace

void apply_main_line_line(bool& open_on_main_line, const std::string& line) {
  std::string keyword, value;
  if (!split_whole_line(line, keyword, value) || keyword != "MAINLINE") return;
  for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (value == "FIRST") open_on_main_line = true;
  if (value == "ALTERNATE") open_on_main_line = false;
}

void apply_analysis_line(ui::AnalysisSettings& analysis, const std::string& line) {
  std::string keyword, value;
  if (!split_whole_line(line, keyword, value)) return;
  if (keyword == "ENGINE") {
    analysis.path = value;
  } else if (keyword == "ENGINETIME") {
    char* end = nullptr;
    const long ms = std::strtol(value.c_str(), &end, 10);
    // *end must be the terminator, so "1500" is taken but "1.5" or "250ms" is skipped.
    if (!value.empty() && *end == '\0' && ms >= 1 && ms <= 3600000)
      analysis.time_ms = static_cast<int>(ms);
  }
}

int READCFG(ui::DisplaySettings& settings, ui::AnalysisSettings* analysis,
            bool* open_on_main_line) {
  if (!platform::dos_find_file(kConfigFileName)) return 0;
  const int fd = platform::dos_open(kConfigFileName, platform::DosAccess::kRead);
  if (fd < 0) return 0;
  TextReader reader(fd);
  char piece[kConfigPiece + 1];
  std::string line;  // the whole line, for the analysis program's lines
  while (reader.read_piece(piece)) {
    // A line longer than 79 characters reaches apply_config_line as several pieces, each matched
    // on its own, while line collects all of them for the whole-line keywords.
    apply_config_line(settings, piece);
    line += piece;
    if (!line.empty() && line.back() == '\n') {
      if (analysis) apply_analysis_line(*analysis, line);
      if (open_on_main_line) apply_main_line_line(*open_on_main_line, line);
      line.clear();
    }
  }
  // A last line with no line feed is still handled here.
  if (analysis && !line.empty()) apply_analysis_line(*analysis, line);
  if (open_on_main_line && !line.empty()) apply_main_line_line(*open_on_main_line, line);
  platform::dos_close(fd);
  return 0;
}

}  // namespace kly::app
