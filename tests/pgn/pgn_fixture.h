// Test vocabulary for game files: a position from a FEN text, a line of standard moves played
// from the start through the program's own reading, and a database dumped as sorted text lines
// (every moves row with its note) so that two databases can be compared whole.
#pragma once

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chess/board.h"
#include "engine/dbf_table.h"
#include "movedb/database.h"
#include "movedb/notes_store.h"
#include "movedb/row_access.h"
#include "movedb/schema.h"
#include "notation/workspace.h"
#include "pgn/db_session.h"
#include "pgn/move_reader.h"
#include "pgn/note_text.h"
#include "pgn/pgn_reader.h"
#include "pgn/std_rules.h"

namespace kly::pgn::testing {

// "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1" -> position.
// "e4" -> 65.
inline int sq(const char* name) { return chess::square_of(name[0] - 'a' + 1, name[1] - '0'); }

inline StdPosition from_fen(const std::string& fen) {
  std::istringstream in(fen);
  std::string placement, side, rights, ep;
  in >> placement >> side >> rights >> ep;
  StdPosition pos;
  int rank = 8, file = 1;
  for (char c : placement) {
    if (c == '/') {
      --rank;
      file = 1;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
    } else {
      pos.board[chess::square_of(file, rank)] = chess::PIECECODE(c);
      ++file;
    }
  }
  pos.side = side == "b" ? chess::kBlack : chess::kWhite;
  pos.castling = 0;
  for (char c : rights) {
    if (c == 'K') pos.castling |= kWhiteKingSide;
    if (c == 'Q') pos.castling |= kWhiteQueenSide;
    if (c == 'k') pos.castling |= kBlackKingSide;
    if (c == 'q') pos.castling |= kBlackQueenSide;
  }
  pos.ep_landing = ep.size() == 2 ? static_cast<uint8_t>(chess::square_of(ep[0] - 'a' + 1, ep[1] - '0')) : 0;
  return pos;
}

// Plays the blank-separated moves from the start as import reads them; fails the test on a move
// that cannot be read.
inline ReadPoint play_line(const std::string& moves) {
  ReadPoint at = start_point();
  notation::Workspace ws;
  std::istringstream in(moves);
  std::string text;
  while (in >> text) {
    PgnMove m;
    split_move_marks(text, m);
    chess::MoveRecord rec;
    StdMove move;
    std::string error;
    if (!read_move(at, ws, m, rec, move, error)) {
      ADD_FAILURE() << "cannot play " << text << ": " << error;
      return at;
    }
    at = next_point(at, rec, move);
  }
  return at;
}

inline std::string trimmed(const char* s) {
  std::string t(s);
  size_t end = t.find_last_not_of(' ');
  return end == std::string::npos ? "" : t.substr(0, end + 1);
}

// Every moves row but the header rows as "FRS|TURN|SRC|DST|DN|AN|FLAG|note", sorted.
inline std::vector<std::string> dump_moves(movedb::Database& db) {
  std::vector<std::string> rows;
  movedb::TOPMOVE(db);
  std::vector<chess::MoveRecord> recs;
  for (;;) {
    chess::MoveRecord rec;
    if (engine::dbf_status(*db.moves) != engine::kOnRecord) break;
    if (movedb::GETMOVE(db, rec) != 0) break;
    if (rec.FRS[0] != ' ' && rec.FRS[0] != movedb::kFreeMark) recs.push_back(rec);
    if (movedb::NEXTMOVE(db) == 0) break;
  }
  for (const chess::MoveRecord& rec : recs) {
    std::string note;
    if (std::strncmp(rec.NOTENUM, "00000", 5) != 0) {
      movedb::Note stored;
      movedb::LOADNOTE(db, rec, stored);
      std::vector<std::string> lines;
      for (int i = 0; i < movedb::kNoteLines; ++i) lines.push_back(trimmed(stored.line(i).c_str()));
      for (const std::string& l : lines) note += l + "/";
    }
    rows.push_back(std::string(rec.FRS) + "|" + rec.TURN + "|" + rec.SRC + "|" + rec.DST + "|" +
                   rec.DN + "|" + rec.AN + "|" + rec.FLAG + "|" + note);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The stored row of `move` played after the blank-separated `line` (a failed test when none).
inline chess::MoveRecord stored_move(movedb::Database& db, const std::string& line,
                                     const std::string& move) {
  ReadPoint at = play_line(line);
  notation::Workspace ws;
  PgnMove m;
  split_move_marks(move, m);
  chess::MoveRecord rec;
  StdMove std_move;
  std::string error;
  EXPECT_TRUE(read_move(at, ws, m, rec, std_move, error)) << error;
  char key[70];
  movedb::move_key(rec, key);
  EXPECT_EQ(movedb::SEEKMOVE(db, key), 1) << move << " is not stored";
  chess::MoveRecord stored;
  movedb::GETMOVE(db, stored);
  return stored;
}

// The move text of every game of an export (tags left out), games joined by " | ".
inline std::string move_texts(const std::string& exported) {
  std::string out;
  std::istringstream in(exported);
  std::string line, game;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '[') {
      if (!game.empty()) out += (out.empty() ? "" : " | ") + game;
      game.clear();
      continue;
    }
    game += (game.empty() ? "" : " ") + line;
  }
  if (!game.empty()) out += (out.empty() ? "" : " | ") + game;
  return out;
}

}  // namespace kly::pgn::testing
