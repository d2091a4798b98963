// Test vocabulary for the move database: a fresh folder with a new database in it, the move list
// and alternates of a game, error lines recorded instead of shown, move records of the board's
// pieces, the rows of a table read back in record order and in key order, and files as bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/game_state.h"
#include "chess/move_record.h"
#include "engine/dbf_table.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/field_value.h"
#include "engine/ndx_index.h"
#include "engine/ndx_position.h"
#include "movedb/database.h"
#include "movedb/database_files.h"
#include "movedb/db_messages.h"
#include "movedb/index_mend.h"
#include "movedb/moves_store.h"
#include "movedb/notes_store.h"
#include "movedb/row_access.h"
#include "support/temp_cwd.h"

namespace kly::movedb::testing {

class RecordedMessages : public DbMessages {
 public:
  void show_error(const char* text) override { errors.emplace_back(text); }
  void clear_messages() override { ++clears; }
  void show_notice(const char* text) override { notices.emplace_back(text); }
  std::vector<std::string> errors;
  std::vector<std::string> notices;
  int clears = 0;
};

// A file's bytes ("" when it is missing), and a file made to hold exactly the bytes given.
inline std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A square by its name: "e2" -> 85.
inline int sq(const char* name) { return chess::square_of(name[0] - 'a' + 1, name[1] - '0'); }

// The record of a move on the board as it stands: key fields from the board and side, PM and PC
// from the board, notation left blank.
inline chess::MoveRecord move_on(const chess::GameState& g, const char* from, const char* to,
                                 uint32_t flags = 0) {
  chess::MoveRecord r;
  chess::clear_record(r);
  chess::BOARDSTR(g.board, r.FRS);
  chess::set_field(r.TURN, 1, g.side == chess::kBlack ? "B" : "W");
  r.src = static_cast<uint8_t>(sq(from));
  r.dst = static_cast<uint8_t>(sq(to));
  r.flags = flags;
  chess::encode_record(r);
  r.PM[0] = chess::PIECECHR(g.board[r.src]);
  r.PC[0] = chess::PIECECHR(g.board[r.dst]);
  return r;
}

// One row of a table: its record number and its field texts joined by "|".
struct RowText {
  uint32_t record;
  std::string text;
};

// The rows of an open table in record order, or in the order of its controlling index.
inline std::vector<RowText> table_rows(engine::DbfTable& t, bool key_order) {
  std::vector<RowText> rows;
  engine::ErrorFrame frame(*t.engine, 0);
  int code = frame.run([&] {
    if (key_order) {
      engine::dbf_go(t, 1, 0);
    } else {
      engine::dbf_goto(t, 1, 0);
    }
    while (engine::dbf_status(t) == engine::kOnRecord) {
      std::string text;
      for (int f = 0; f < engine::dbf_field_count(t); ++f) {
        if (f) text += '|';
        const engine::Value& v = engine::field_value(&t, f, 'C');
        text.append(v.chars.text, v.chars.length);
      }
      rows.push_back({t.current, text});
      if (key_order) {
        engine::dbf_go(t, 1, 1);
      } else {
        engine::dbf_goto(t, 1, 1);
      }
    }
  });
  EXPECT_EQ(code, 0) << (frame.message() ? frame.message() : "");
  return rows;
}

inline std::vector<std::string> texts(const std::vector<RowText>& rows) {
  std::vector<std::string> out;
  for (const RowText& r : rows) out.push_back(r.text);
  return out;
}

inline std::string header_row(char side, const char* notenum = "00000") {
  return std::string(64, ' ') + "|" + side + "|00|00| KLY v1.02|      |0|0|00000|" + notenum;
}

class MoveDbTest : public ::testing::Test {
 protected:
  MoveDbTest() : db(table_engine, messages) {
    game.moves = moves;
    game.alternates = alternates;
    for (chess::MoveRecord& r : moves) chess::clear_record(r);
    for (chess::MoveRecord& r : alternates) chess::clear_record(r);
    chess::board_from_string(game.board, chess::kInitialBoardString);
  }
  ~MoveDbTest() override { close(); }

  // Creates (or opens) the database of that name and loads its header rows.
  void open(const std::string& name = "GAMES") {
    db_name_ = name;
    db.paths = database_paths(name);
    engine::ErrorFrame frame(db.engine, 0);
    int code = frame.run([&] {
      if (moves_file_exists(db.engine, db.paths)) {
        OPENMOVES(db);
        OPENNOTES(db);
      } else {
        ASSERT_EQ(MAKEDB(db, game), 0);
      }
      LOADHEADERS(db, game);
    });
    ASSERT_EQ(code, 0) << (frame.message() ? frame.message() : "");
  }
  void close() {
    engine::ErrorFrame frame(db.engine, 0);
    EXPECT_EQ(frame.run([&] { CLOSEDB(db); }), 0);
  }
  void reopen() {
    close();
    open(db_name_);
  }

  // Sets the board from a board string and the side to move.
  void position(const char* board, uint8_t side = chess::kWhite) {
    chess::board_from_string(game.board, board);
    game.side = side;
  }

  int add(chess::MoveRecord r) { return ADDAMOVE(db, r); }
  int add(const char* from, const char* to) { return add(move_on(game, from, to)); }

  // The loaded alternates as "SRC-DST" texts.
  std::vector<std::string> alternates_listed(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(std::string(alternates[i].SRC) + "-" + alternates[i].DST);
    return out;
  }

  std::vector<RowText> moves_rows(bool key_order = false) { return table_rows(*db.moves, key_order); }
  std::vector<RowText> notes_rows(bool key_order = false) { return table_rows(*db.notes, key_order); }

  kly::test::TempCwd dir;
  engine::Engine table_engine;  // outlives db
  RecordedMessages messages;
  Database db;
  Note note;  // the note a test saves or loads
  chess::MoveRecord moves[chess::kMoveListSize];
  chess::MoveRecord alternates[chess::kAlternatesSize];
  chess::GameState game;
  std::string db_name_ = "GAMES";
};

}  // namespace kly::movedb::testing
