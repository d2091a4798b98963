/*
 * Speaks UCI to the analysis program with waits bounded by the caller: greet blocks up to a
 * timeout for uciok and then for readyok, and poll waits up to wait_ms only for the first line,
 * then drains what is already there. Info lines become an EngineReport much as the non-blocking
 * client's parser does, but it reads no seldepth and any non-empty pv replaces the kept line.
 * Calls go greet, start_search, then poll until kDone or kGone, with stop available to cut a
 * search short.
 */
#include "ui/uci_engine.h"

#include <chrono>
#include <cstdlib>
#include <sstream>

namespace kly::ui {

namespace {

// Accepts only a whole decimal word within plus or minus one million, so "12x" and "" are rejected
// and the cast to int cannot overflow.
bool to_int(const std::string& word, int& value) {
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 10);
  if (word.empty() || *end != '\0' || v < -1000000 || v > 1000000) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace

bool read_info_line(const std::string& line, EngineReport& report) {
  std::istringstream in(line);
  std::string word;
  if (!(in >> word) || word != "info") return false;
  // Works on a copy, so a line rejected partway through leaves the report untouched.
  EngineReport r = report;
  bool scored = false;
  std::vector<std::string> pv;
  while (in >> word) {
    std::string value;
    if (word == "depth") {
      if (!(in >> value) || !to_int(value, r.depth)) return false;
    } else if (word == "multipv") {
      if (!(in >> value) || value != "1") return false;
    } else if (word == "score") {
      std::string kind;
      int v = 0;
      if (!(in >> kind >> value) || !to_int(value, v) || (kind != "cp" && kind != "mate")) return false;
      r.mate = kind == "mate";
      r.score = v;
      scored = true;
    } else if (word == "pv") {
      while (in >> value) pv.push_back(value);
    } else if (word == "string") {
      return false;  // free text to the end of the line
    }
  }
  if (!scored) return false;
  r.scored = true;
  // A shorter pv replaces a longer kept line here, even when it is a prefix of it.
  if (!pv.empty()) r.line = pv;
  report = r;
  return true;
}

bool UciEngine::wait_for(const std::string& word, int timeout_ms) {
  // The deadline is fixed once, so timeout_ms bounds all lines read in this call together, not
  // each line.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    std::string line;
    // A closed pipe or a timed-out read ends the wait with false.
    if (child_.read_line(line, static_cast<int>(left.count())) != platform::ReadStatus::kLine)
      return false;
    // Matches "uciok" exactly or "uciok" followed by a space, but not "uciokx". Earlier lines such
    // as id or option are skipped.
    if (line == word || line.rfind(word + " ", 0) == 0) return true;
  }
}

bool UciEngine::greet(int timeout_ms) {
  // Each wait_for gets the full timeout_ms on its own, so a greeting can take up to twice that.
  return child_.write_line("uci") && wait_for("uciok", timeout_ms) &&
         child_.write_line("isready") && wait_for("readyok", timeout_ms);
}

bool UciEngine::start_search(const std::string& fen, int time_ms) {
  return child_.write_line("ucinewgame") && child_.write_line("position fen " + fen) &&
         child_.write_line("go movetime " + std::to_string(time_ms));
}

void UciEngine::stop() { child_.write_line("stop"); }

UciEngine::Progress UciEngine::poll(int wait_ms, EngineReport& report, bool& changed) {
  changed = false;
  int wait = wait_ms;
  for (;;) {
    std::string line;
    switch (child_.read_line(line, wait)) {
      case platform::ReadStatus::kTimeout: return Progress::kRunning;
      case platform::ReadStatus::kClosed: return Progress::kGone;
      case platform::ReadStatus::kLine: break;
    }
    wait = 0;  // take what is there, then give the keyboard its turn
    // The best move is the word after "bestmove"; any ponder move after it is ignored.
    if (line.rfind("bestmove", 0) == 0) {
      std::istringstream in(line);
      std::string word;
      in >> word >> report.best;
      changed = true;
      return Progress::kDone;
    }
    if (read_info_line(line, report)) changed = true;
  }
}

}  // namespace kly::ui
