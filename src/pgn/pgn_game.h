// A game file's game as read, before any move is checked against a board: its tags, and its
// moves as a tree of lines. Each move keeps its text (without check marks, annotation glyphs and
// promotion suffix), what was written around it, and the variations that replace it (each starts
// from the position before the move). Line numbers point into the file for error reports.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kly::pgn {

struct PgnLine;

struct PgnMove {
  std::string text;        // "Nf3", "P-K4", "O-O": the move proper
  char promotion = 0;      // 'Q', 'R', 'B', 'N' from "=Q", "(Q)" or a bare trailing letter
  bool ep_mark = false;    // "e.p." or "ep" was written with the move
  bool null_move = false;  // "--": no move; it ends its line
  std::vector<int> nags;   // "$1" and the glyphs "!" "?" "!!" "??" "!?" "?!" as 1 .. 6
  std::vector<std::string> comments;  // brace and rest-of-line comments after the move
  std::vector<PgnLine> variations;    // alternatives to this move
  int line = 0;
};

struct PgnLine {
  std::vector<std::string> lead_comments;  // comments before the line's first move
  std::vector<PgnMove> moves;
};

struct PgnGame {
  std::vector<std::pair<std::string, std::string>> tags;
  PgnLine main;
  std::string result;  // "1-0", "0-1", "1/2-1/2", "*", or empty when the game had none
  int line = 0;        // line of the game's first tag or move
  // Where the move text stopped being readable (an unclosed comment, a stray bracket): what was
  // read before it is the game; damage_line is 0 when the whole text was read.
  int damage_line = 0;
  std::string damage;

  // The value of a tag, or nullptr.
  const std::string* tag(const std::string& name) const;
};

// The two notations a game's moves may be written in.
enum class Notation { kAlgebraic, kDescriptive };

}  // namespace kly::pgn
