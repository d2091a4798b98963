// Reading game files: tag pairs, move text with move numbers, brace and rest-of-line comments,
// numeric annotation glyphs and their short forms, variations in parentheses and the game
// result. The forms of hand-typed files and printed books are read too: commas between moves,
// move numbers with their dots apart ("16. ..Kf8"), a move spelled apart ("P x P"), "Castles QR",
// a bracketed source mark ("N(1)-Q2"), figurines, and the draw written "1/2" (pgn/move_forms). Moves are taken apart from their marks (check and mate marks "+" "#" "ch" "mate",
// "e.p.", promotion suffixes "=Q" "(Q)") but not checked against a board. The file is read as
// UTF-8 (Latin-1 for bytes that are not). Where the move text stops making sense (an unclosed
// comment, a stray bracket) the game is what was read before, marked damaged; a game whose tags
// cannot be read, or whose variations nest deeper than kMaxVariationDepth, is reported with its
// line and skipped. Reading goes on at the next game's tags. Nothing here recurses.
#pragma once

#include <cstddef>
#include <string>

#include "pgn/pgn_game.h"

namespace kly::pgn {

// Variations nest at most this deep; no real game comes near it.
inline constexpr size_t kMaxVariationDepth = 1000;

struct PgnError {
  int line = 0;
  std::string message;
};

class PgnReader {
 public:
  explicit PgnReader(std::string text);

  // 1: a game was read into game (maybe damaged); 0: no game is left; -1: a malformed game was
  // skipped (error says where and why) and the reader stands at the next game.
  int next(PgnGame& game, PgnError& error);

  size_t offset() const { return pos_; }
  size_t size() const { return text_.size(); }

 private:
  struct Failure {
    int line;
    std::string message;
    bool in_moves;
    bool malformed = false;  // the game is refused whole (else what was read before stands)
  };

  char peek(size_t ahead = 0) const;
  void advance();
  void skip_blanks();
  bool at_line_start() const;
  void skip_line();
  void read_tag(PgnGame& game);
  std::string read_comment();
  std::string read_symbol();
  // The next symbol (or bracketed word) on the line, not taken; length is how far it reaches.
  std::string peek_symbol(size_t& length) const;
  bool read_promotion_in_parens(PgnMove* last);
  void take_symbol(const std::string& symbol, PgnLine& line, PgnMove*& last);
  void recover(const Failure& f);

  std::string text_;
  size_t pos_ = 0;
  int line_ = 1;
  bool join_next_ = false;  // the last move ended in its connector: the next symbol completes it
};

// Takes the marks off a move as written: glyphs into nags, check and mate marks dropped, "e.p."
// into ep_mark, a promotion suffix into promotion; "0-0" becomes "O-O". Returns false when
// nothing of a move is left.
bool split_move_marks(const std::string& symbol, PgnMove& move);

}  // namespace kly::pgn
