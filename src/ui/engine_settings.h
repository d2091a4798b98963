// The outside engine the program may ask about a position: its path from the ENGINE line of
// KLY.CFG (empty: none) and the time it is given per question from ENGINETIME (milliseconds).
#pragma once

#include <string>

namespace kly::ui {

inline constexpr int kDefaultEngineTime = 1000;

struct EngineSettings {
  std::string path;
  int time_ms = kDefaultEngineTime;
  // How long an engine may take to answer its greeting (it loads its tables first); not read
  // from KLY.CFG. A key gives up waiting earlier.
  int greeting_ms = 10000;
};

}  // namespace kly::ui
