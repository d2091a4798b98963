// Test vocabulary for the notation layer: typing a text the way move entry does, a one-line
// summary of what the parsers read, and building a move record of the board's pieces.
#pragma once

#include <cstdio>
#include <string>

#include "chess/board.h"
#include "chess/move_record.h"
#include "chess/test_position.h"
#include "notation/move_entry.h"
#include "notation/parse_alg.h"
#include "notation/parse_desc.h"
#include "notation/workspace.h"

namespace kly::notation::testing {

using chess::testing::sq;
using chess::testing::TestPosition;

// Which parser takes the typed text: 'D' descriptive, 'A' algebraic, '-' neither.
inline char parse_typed(const chess::GameState& g, Workspace& ws, const char* typed) {
  set_typed_text(ws, typed);
  if (PARSEDESC(g, ws) == 0) return 'D';
  if (PARSEALG(g, ws) == 0) return 'A';
  return '-';
}

inline std::string desc_summary(const chess::SquareDesc& d) {
  auto dot = [](char c) { return c == ' ' ? '.' : c; };
  char buf[32];
  std::snprintf(buf, sizeof buf, "%x%c%c%c", d.piece, dot(d.wing), dot(d.file), dot(d.rank));
  return buf;
}

// "castle K", "ep e", "result 20/4", or source, connector and target as piece-wing-file-rank.
inline std::string summary(const chess::ParsedMove& pm) {
  if (pm.castling) return pm.castle_side == chess::kCastleKing ? "castle K" : "castle Q";
  if (pm.en_passant) return std::string("ep ") + pm.source.file;
  if (pm.result) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "result %x/%d", pm.result, pm.result_word);
    return buf;
  }
  return desc_summary(pm.source) + (pm.connector == ' ' ? '_' : pm.connector) +
         desc_summary(pm.target);
}

// A record of the move from one square to another on the board as it stands, with PM and PC
// from the board.
inline chess::MoveRecord board_record(const chess::GameState& g, int from, int to,
                                      uint32_t flags = 0) {
  chess::MoveRecord r;
  chess::clear_record(r);
  r.src = static_cast<uint8_t>(from);
  r.dst = static_cast<uint8_t>(to);
  r.flags = flags;
  r.PM[0] = chess::PIECECHR(g.board[from]);
  r.PC[0] = chess::PIECECHR(g.board[to]);
  r.stored = 1;
  chess::encode_record(r);
  return r;
}

inline std::string trimmed(const char* field) {
  std::string s(field);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace kly::notation::testing
