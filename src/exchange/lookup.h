// Looking a position up in a notebook: the position is given as a FEN text or as a line of moves
// from the start (either notation, as import reads them); the answer is the moves stored for it
// and the side to move, in the order they were stored, each in both notations with its note,
// and the lines of stored moves from the starting position that reach it (shortest first, up to
// a limit; a line passes no position twice), each marked whether it is the line that was given. Printed as text or as JSON.
#pragma once

#include <string>
#include <vector>

#include "chess/full_rules.h"
#include "chess/move_record.h"
#include "movedb/database.h"

namespace kly::exchange {

struct LookupMove {
  // Standard texts ("hxg8=N+", "PxR=N ch"), or the stored ones for a move the full rules refuse;
  // a result entry has its word in both.
  std::string algebraic, descriptive;
  std::string note;                    // the note's lines joined, "" for none
  bool result = false;
};

struct LookupLine {
  std::string algebraic, descriptive;  // "1. e4 e5 2. Nf3"
  bool given = false;                  // the very line of moves the position was asked by
};

struct LookupResult {
  chess::Position pos;
  std::vector<LookupMove> moves;
  std::vector<LookupLine> lines;
  long more_lines = 0;  // further lines past the limit (the search stops at 1000 lines)
};

// The position after a line of moves from the start ("1. e4 e5 2. Nf3" or "P-K4 P-K4 N-KB3"),
// read as import reads a game's main line (move numbers skipped, the forms of hand-typed files
// taken). False with the reason (the move that cannot be read) in error.
bool position_of_line(const std::string& moves, chess::Position& pos,
                      std::vector<chess::MoveRecord>& line, std::string& error);

// Looks the position up; `given` is the line it was asked by (empty for a FEN). With max_lines
// 0 the lines are not looked for at all (none listed, none counted): the position's moves cost
// one seek. Engine errors go to the caller's error frame.
LookupResult lookup_position(movedb::Database& db, const chess::Position& pos,
                             const std::vector<chess::MoveRecord>& given, int max_lines);

std::string lookup_text(const LookupResult& result);
std::string lookup_json(const LookupResult& result);

}  // namespace kly::exchange
