// KLY.CFG: optional KEYWORD=VALUE lines in the current directory that set the display colours and
// the notation shown at start. A line is matched without its blanks and in upper case; words are
// recognised by their leading characters only (the counts are in the two tables), so WHITEPIECE
// names WHITEPIECES and REDDISH is RED. Lines that match nothing are skipped without a message.
#pragma once

#include <cstdint>

#include <string>

#include "ui/analysis_settings.h"
#include "ui/display_settings.h"

namespace kly::app {

inline constexpr const char* kConfigFileName = "KLY.CFG";
inline constexpr int kConfigPiece = 79;       // characters read at a time; longer lines are split
inline constexpr int kNoConfigValue = 255;    // CFGVALUE: no "=" or an unknown value word

struct ConfigWord {
  const char* word;
  int compared;  // leading characters that must match
  uint8_t value;
};
struct ConfigKeyword {
  const char* word;
  int compared;
  uint8_t ui::DisplaySettings::*setting;
};

// In search order: the first match wins.
extern const ConfigWord kConfigValues[18];
extern const ConfigKeyword kConfigKeywords[9];

// The value of the word after the first "=" of a blank-free, upper-cased line, or kNoConfigValue.
int CFGVALUE(const char* line);
// Reads KLY.CFG from the current directory into the settings (the name is matched without regard
// to case), with analysis its ENGINE and ENGINETIME lines too, and with open_on_main_line its
// MAINLINE line. A missing or unreadable file leaves them as they are. Returns 0.
int READCFG(ui::DisplaySettings& settings, ui::AnalysisSettings* analysis = nullptr,
            bool* open_on_main_line = nullptr);
// The settings change one configuration line makes (one piece of at most 79 characters, its line
// end included). Exposed so each rule can be checked without a file.
void apply_config_line(ui::DisplaySettings& settings, const char* line);
// The analysis program's lines, matched on a whole line: "ENGINE = <path>" (the keyword in any
// case, blanks around it; the path kept as written, without blanks at its ends) and
// "ENGINETIME = <ms>" (1 to 3600000; anything else is skipped). Other lines change nothing.
void apply_analysis_line(ui::AnalysisSettings& analysis, const std::string& line);
// Where the alternates screen opens, matched on a whole line as the analysis lines are:
// "MAINLINE = FIRST" opens it on the position's main line, "MAINLINE = ALTERNATE" on the first
// alternate (the default); any other value, and any other line, changes nothing.
void apply_main_line_line(bool& open_on_main_line, const std::string& line);

}  // namespace kly::app
