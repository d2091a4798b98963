// The outside engine the program may ask about a position: its path from the ENGINE line of
// KLY.CFG (empty: none) and the time it is given per question from ENGINETIME (milliseconds).
#pragma once

#include <string>

namespace kly::ui {

inline constexpr int kDefaultEngineTime = 1000;

struct EngineSettings {
  std::string path;
  int time_ms = kDefaultEngineTime;
};

}  // namespace kly::ui
