// The analysis program the user may ask about a position (a chess engine that speaks UCI): its
// path from the ENGINE line of KLY.CFG (empty: none) and the time it is given per question from
// ENGINETIME (milliseconds).
#pragma once

#include <string>

namespace kly::ui {

inline constexpr int kDefaultAnalysisTime = 1000;

struct AnalysisSettings {
  std::string path;
  int time_ms = kDefaultAnalysisTime;
  // How long the program may take to answer its greeting (it loads its tables first); not read
  // from KLY.CFG. A key gives up waiting earlier: key_grace_ms after it, long enough for a
  // program still loading its evaluation data on a busy machine.
  int greeting_ms = 10000;
  int key_grace_ms = 5000;
  // How long past its search time, or after it was told to stop, the program may take to send its
  // best move: past the search time it is told to stop; after stop it is given up.
  int stop_grace_ms = 3000;
};

}  // namespace kly::ui
