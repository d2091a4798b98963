// Alt-E: asks the analysis program (a UCI chess engine, KLY.CFG's ENGINE line) about the position
// on the board for ENGINETIME milliseconds and shows on the message rows its evaluation from
// White's side, the depth and the first moves of its best line in the notation shown, written by
// the program's own writers. Any key during the search stops it (the key is used up). Without an
// ENGINE line, when the analysis program cannot be started or does not answer, or when the board
// is no position it takes (a king taken, a pawn on its last rank), one line in the error colour
// says so and nothing else changes. The analysis program runs as a child process for the one
// question. A position in which the side to move is checkmated or stalemated is said so in words
// on row 23, without asking any analysis program.
//
// The waits, kept by the context's clock (AnalysisSettings gives each length): the greeting's
// answer up to greeting_ms (a key meanwhile: key_grace_ms after it at most, then the search is
// stopped as it begins); the search up to ENGINETIME and stop_grace_ms, then stop and
// stop_grace_ms more before the program is given up.
//
// Rows used: 23 the evaluation and depth, 24 the line; both stay until the message rows are next
// cleared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/move_record.h"
#include "ui/ui_context.h"
#include "ui/uci_client.h"

namespace kly::ui {

inline constexpr const char* kNoAnalysisProgramText =
    "No engine: put ENGINE = <path of a UCI engine> in KLY.CFG";

// The position the board shows: `made` are the records that lead to it from the starting
// position, in order (entries 2 .. of the move list, then an alternate shown made); `to_move`
// is the side to move.
void show_analysis(UiContext& ctx, const std::vector<const chess::MoveRecord*>& made, uint8_t to_move);

// What a position in which the side to move has no legal move is, in words ("Checkmate: Black is
// mated, White wins", "Stalemate: White has no legal move, a draw"); "" while the game goes on or
// for a board that is no standard position. `last` is the move before the board's position, or
// null.
std::string game_end_text(const chess::Board& board, uint8_t to_move,
                          const chess::MoveRecord* last);

// "+0.35", "-1.20", "+M3" (White mates in 3), "-M2": the score seen from White's side.
std::string evaluation_text(const AnalysisReport& report, uint8_t to_move);

// The analysis program's line ("e2e4 e7e5 ...") from the board as move texts in the notation (descriptive
// or algebraic), numbered from entry `next_entry` of the move list ("12... N-KB3 13. P-K4"); a
// promotion adds its piece ("P-K8=Q").
// The line stops at a move that cannot be read on the board; `last` is the move before the
// board's position (for en passant), or null.
std::string line_text(const chess::Board& board, uint8_t to_move, const chess::MoveRecord* last,
                      const std::vector<std::string>& moves, bool descriptive, int next_entry);

}  // namespace kly::ui
