/*
 * Parses UCI info lines into an AnalysisReport and drives the analysis program without blocking:
 * every read uses a zero timeout, so greeted() and poll() consume only lines already sent and
 * return kWaiting or kRunning when none remain. The greeting's progress is held in uciok_:
 * send_greeting sends uci, greeted sends isready only after uciok arrives, and readyok counts only
 * after that. A search is started with start_search and followed by repeated poll calls until
 * kDone or kGone; stop asks the program to finish early.
 */
#include "ui/uci_client.h"

#include <algorithm>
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

bool read_info_line(const std::string& line, AnalysisReport& report) {
  std::istringstream in(line);
  std::string word;
  if (!(in >> word) || word != "info") return false;
  // Works on a copy, so a line rejected partway through leaves the report untouched.
  AnalysisReport r = report;
  r.seldepth = 0;  // belongs to the depth of its own line
  bool scored = false;
  std::vector<std::string> pv;
  // Unknown keywords are skipped one word at a time, so for "nodes 1234" both words pass through
  // as unknowns.
  while (in >> word) {
    std::string value;
    if (word == "depth") {
      if (!(in >> value) || !to_int(value, r.depth)) return false;
    } else if (word == "seldepth") {
      if (!(in >> value) || !to_int(value, r.seldepth)) return false;
    } else if (word == "multipv") {
      if (!(in >> value) || value != "1") return false;
    } else if (word == "score") {
      std::string kind;
      int v = 0;
      // "score cp 35" gives mate false and score 35; "score mate -3" gives mate true and score -3.
      // A following bound word is skipped as an unknown keyword.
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
  // With e2e4 e7e5 g1f3 kept, a pv of e2e4 e7e5 keeps the longer line, while e2e4 d7d5 replaces
  // it.
  const bool shorter_same_start =
      pv.size() < r.line.size() && std::equal(pv.begin(), pv.end(), r.line.begin());
  if (!pv.empty() && !shorter_same_start) r.line = pv;
  report = r;
  return true;
}

int shown_depth(const AnalysisReport& report) {
  // For a mate at depth 245 with seldepth 2 this gives 2. A seldepth of 0 (not told) falls back to
  // depth.
  return report.mate && report.seldepth > 0 && report.seldepth < report.depth ? report.seldepth
                                                                             : report.depth;
}

bool UciClient::send_greeting() { return child_.write_line("uci"); }

UciClient::Greeting UciClient::greeted() {
  for (;;) {
    std::string line;
    switch (child_.read_line(line, 0)) {
      case platform::ReadStatus::kTimeout: return Greeting::kWaiting;
      case platform::ReadStatus::kClosed: return Greeting::kFailed;
      case platform::ReadStatus::kLine: break;
    }
    // Lines before uciok (id, option) and stray lines are ignored; readyok counts only after
    // uciok.
    if (!uciok_ && line == "uciok") {
      uciok_ = true;
      if (!child_.write_line("isready")) return Greeting::kFailed;
    } else if (uciok_ && line == "readyok") {
      return Greeting::kReady;
    }
  }
}

bool UciClient::start_search(const std::string& fen, int time_ms) {
  // The writes short-circuit: a failed write sends nothing further and returns false.
  return child_.write_line("ucinewgame") && child_.write_line("position fen " + fen) &&
         child_.write_line("go movetime " + std::to_string(time_ms));
}

void UciClient::stop() { child_.write_line("stop"); }

UciClient::Progress UciClient::poll(AnalysisReport& report, bool& changed) {
  changed = false;
  for (;;) {
    std::string line;
    switch (child_.read_line(line, 0)) {
      case platform::ReadStatus::kTimeout: return Progress::kRunning;
      case platform::ReadStatus::kClosed: return Progress::kGone;
      case platform::ReadStatus::kLine: break;
    }
    if (line.rfind("bestmove", 0) == 0) {
      std::istringstream in(line);
      std::string word;
      in >> word >> report.best;
      changed = true;
      return Progress::kDone;
    }
    // Lines other than info and bestmove are dropped; draining goes on until no line is waiting.
    if (read_info_line(line, report)) changed = true;
  }
}

}  // namespace kly::ui
