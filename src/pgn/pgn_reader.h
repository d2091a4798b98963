// Reading game files: tag pairs, move text with move numbers, brace and rest-of-line comments,
// numeric annotation glyphs and their short forms, variations in parentheses and the game
// result. The forms of hand-typed files and printed books are read too: commas between moves,
// move numbers with their dots apart ("16. ..Kf8"), a move spelled apart ("P x P"), "Castles QR",
// a bracketed source mark ("N(1)-Q2"), figurines, and the draw written "1/2" (pgn/move_forms). Moves are taken apart from their marks (check and mate marks "+" "#" "ch" "mate",
// "e.p.", promotion suffixes "=Q" "(Q)") but not checked against a board. The file is read as
// UTF-8 (Latin-1 for bytes that are not). Where the move text stops making sense (an unclosed
// comment, a stray bracket) the game is what was read before, marked damaged; a game whose tags
// cannot be read, or whose variations nest deeper than kMaxVariationDepth, is reported with its
// line and skipped. A game is held whole while it is read, so what it may hold is bounded: more
// than kMaxGameMoves moves, more than kMaxTags tags or a tag longer than kMaxTagLength refuse
// the game as soon as the limit is passed, and the rest of it is skipped unread. Reading goes on
// at the next game's tags. Nothing here recurses, and no step reads the text more than twice.
#pragma once

#include <cstddef>
#include <string>

#include "pgn/pgn_game.h"

namespace kly::pgn {

// Variations nest at most this deep; no real game comes near it.
inline constexpr size_t kMaxVariationDepth = 1000;
// Moves of one game, its main line and all its variations together (null moves included). The
// longest games played run to some 600; annotated games with their analysis stay well below.
inline constexpr size_t kMaxGameMoves = 10000;
// Tags of one game, and characters of a tag's name or value. A FEN text needs under 100.
inline constexpr size_t kMaxTags = 256;
inline constexpr size_t kMaxTagLength = 1000;
// A symbol of the move text is kept to this many characters: no move, number or result comes
// near it, and what is longer is reported (cut) as not a move.
inline constexpr size_t kMaxSymbolLength = 256;

struct PgnError {
  int line = 0;
  std::string message;
  int game = 0;            // the game's number in the text, from 1
  bool too_large = false;  // refused for a limit above; line is then the game's first line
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
    bool too_large = false;  // refused for a limit; reported at the game's first line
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
  void count_move();
  void recover(const Failure& f, bool seen_moves);

  std::string text_;
  size_t pos_ = 0;
  int line_ = 1;
  int games_ = 0;          // games begun in the text
  size_t game_moves_ = 0;  // moves of the game being read
  bool join_next_ = false;  // the last move ended in its connector: the next symbol completes it
};

// The report of a skipped game, without its line end: "kly-pgn: FILE:LINE: game skipped: REASON";
// a game refused for a limit is named by its number too ("game 3 skipped: ...").
std::string skipped_game_report(const std::string& file, const PgnError& error);

// Takes the marks off a move as written: glyphs into nags, check and mate marks dropped, "e.p."
// into ep_mark, a promotion suffix into promotion; "0-0" becomes "O-O". Returns false when
// nothing of a move is left.
bool split_move_marks(const std::string& symbol, PgnMove& move);

}  // namespace kly::pgn
