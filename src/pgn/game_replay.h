// A game read against the board from its start (the initial position, or the position of its
// FEN tag): every move of every line becomes the move record the program would store, with the
// position it was read at. A move the text leaves ambiguous (two knights can go to d7) is read
// as the one candidate, when there is exactly one, that lets the rest of its line be played
// legally. A move that cannot be read (illegal, unreadable, still ambiguous, a null move "--")
// ends its own line only: the moves before it stand, the rest of that line is skipped and the
// stop is reported; its variations, which start before it, are read as usual. Comments after a
// move are sorted out: result words become result entries of the position after the move, the
// recurrence mark is dropped, "[%...]" commands are taken out (unless kept) and counted, and the
// rest, after the move's annotation glyphs, is the move's note text. Comments before a line's
// first move open that move's note text, before its own comment.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "chess/move_record.h"
#include "notation/workspace.h"
#include "pgn/move_reader.h"
#include "pgn/pgn_game.h"
#include "pgn/pgn_reader.h"

namespace kly::pgn {

struct ReadLine;

struct ReadMove {
  const PgnMove* written = nullptr;
  ReadPoint at;           // where the move was read
  int ply = 0;            // half-moves from White's first move of the game (0)
  chess::MoveRecord rec;  // as it is stored
  chess::Move move;
  std::string note;                        // note text (UTF-8), glyph words first ("" for none)
  std::vector<chess::MoveRecord> results;  // result entries of the position after the move
  std::vector<ReadLine> variations;
};

// Where a line stopped: the move that could not be read and why.
struct LineStop {
  int line = 0;      // file line of the move
  std::string move;  // "12. Qe5", "7... --"
  std::string reason;
};

struct ReadLine {
  std::vector<chess::MoveRecord> lead_results;  // result entries of the line's first position
  std::vector<ReadMove> moves;
  // Set when a move ended the line early; the variations written for that move (alternatives
  // to it, from the position after the last move read) are kept here.
  bool stopped = false;
  LineStop stop;
  std::vector<ReadLine> stop_variations;
};

struct ReadOptions {
  bool keep_commands = false;  // "[%...]" commands stay in note text
};

// A move the text left ambiguous, read as the one candidate that lets the rest of its line be
// played.
struct Resolved {
  int line = 0;       // file line of the move
  std::string move;   // "12. Nd7" as written
  std::string taken;  // "Nbd7 (QN-Q2)"
};

// What a game held that has no place in a notebook, by kind, and the ambiguous moves resolved.
struct ReadCounts {
  std::map<std::string, long> commands;  // "%clk" -> how many were left out
  long lead_comments = 0;  // comments before the first move of a line that has none read
  std::vector<Resolved> resolved;
};

// Line reads spent at most on settling one ambiguous move by the rest of its line (a later
// ambiguous move is settled the same way inside it); past that the move stays unread.
inline constexpr long kResolveBudget = 20000;

// Reads the whole game; false with error (line and reason) only when its start cannot be set
// (a SetUp tag without a FEN text the program can hold). Lines that stop are listed in stops in
// the order they were met.
bool read_game(const PgnGame& game, notation::Workspace& ws, const ReadOptions& options,
               ReadLine& out, std::vector<LineStop>& stops, ReadCounts& counts, PgnError& error);

// The point a game starts from: the initial position, or its FEN tag's. False with error when a
// SetUp or FEN tag gives no position the program can hold.
bool game_start(const PgnGame& game, ReadPoint& at, int& first_ply, std::string& error);

// "ambiguous as written; read as Nbd7 (QN-Q2), the only one that lets the rest of the line be
// played": what a report says of a resolved move.
std::string resolved_text(const Resolved& r);

// "12." for White's twelfth move (ply 22), "12..." for Black's.
std::string move_number(int ply);

// The number of moves read in a line and all its variations.
long count_moves(const ReadLine& line);

}  // namespace kly::pgn
