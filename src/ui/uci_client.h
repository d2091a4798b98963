// Talking UCI to the analysis program over a child process: the greeting (uci / uciok,
// isready / readyok), a timed search of a position given as a FEN text, and the program's reports
// read from its info lines (depth, score from the side to move, the best line) until its
// bestmove line. A search can be stopped early; the program then answers with what it has.
// Nothing here waits: each call takes what the program has sent so far, and the caller keeps the
// time between looks (by its clock).
#pragma once

#include <string>
#include <vector>

#include "platform/host/child_process.h"

namespace kly::ui {

struct AnalysisReport {
  bool scored = false;   // an info line with a score has been read
  bool mate = false;     // score is moves to mate (negative: the side to move is mated)
  int score = 0;         // centipawns or moves to mate, from the side to move
  int depth = 0;
  int seldepth = 0;      // the deepest ply the search reached, 0 when not told
  std::vector<std::string> line;  // the best line in UCI long algebraic ("e2e4", "e7e8q")
  std::string best;               // the bestmove, once the search has ended
};

// Takes what an info line says into the report (lines without a score, and lines of other
// principal variations than the first, change nothing). Returns true when it changed the report.
// A line whose moves are only the first moves of the line kept (engines cut their line short
// on a bound or when stopped) keeps the longer line.
bool read_info_line(const std::string& line, AnalysisReport& report);

// The depth worth showing: the completed depth, or for a mate the deepest ply reached when that
// is less. Once a search has proved a mate, engines go on completing empty iterations up to
// their limit (a mate in one reports depth 245 with a line two plies deep).
int shown_depth(const AnalysisReport& report);

class UciClient {
 public:
  explicit UciClient(platform::ChildProcess& child) : child_(child) {}

  // The greeting, sent once; then each greeted() takes the answers that have come.
  bool send_greeting();
  enum class Greeting { kWaiting, kReady, kFailed };
  Greeting greeted();
  bool start_search(const std::string& fen, int time_ms);
  void stop();

  enum class Progress { kRunning, kDone, kGone };
  // Takes the program's lines that have come: kDone after its bestmove line, kGone when it has
  // ended. `changed` is set when the report changed.
  Progress poll(AnalysisReport& report, bool& changed);

 private:
  platform::ChildProcess& child_;
  bool uciok_ = false;
};

}  // namespace kly::ui
