// Test vocabulary for notebooks: a database dumped as sorted text lines (every moves row with its
// note) so that two databases can be compared whole, the stored row of a move played after a
// line, and the move text of an export without its tags.
#pragma once

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dbf_table.h"
#include "movedb/database.h"
#include "movedb/notes_store.h"
#include "movedb/row_access.h"
#include "movedb/schema.h"
#include "notation/workspace.h"
#include "pgn/move_reader.h"
#include "pgn/pgn_fixture.h"
#include "pgn/pgn_reader.h"

namespace kly::exchange::testing {

using pgn::testing::play_line;
using pgn::testing::sq;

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
  pgn::ReadPoint at = play_line(line);
  notation::Workspace ws;
  pgn::PgnMove m;
  pgn::split_move_marks(move, m);
  chess::MoveRecord rec;
  chess::Move std_move;
  std::string error;
  EXPECT_TRUE(pgn::read_move(at, ws, m, rec, std_move, error)) << error;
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

}  // namespace kly::exchange::testing
