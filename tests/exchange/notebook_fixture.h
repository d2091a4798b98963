// A notebook for the tools' tests: created in the current folder, filled by importing game text
// as kly-pgn import does, and given a move the full rules refuse as the screens let a user store
// it (the program never tests for check).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "exchange/db_session.h"
#include "exchange/importer.h"
#include "exchange/notebook_rows.h"
#include "movedb/moves_store.h"
#include "notation/move_entry.h"
#include "notation/write_alg.h"
#include "pgn/pgn_fixture.h"

namespace kly::exchange::testing {

struct TestNotebook {
  engine::Engine table_engine;  // outlives session
  DbSession session{table_engine};

  explicit TestNotebook(const std::string& name) {
    std::string error;
    EXPECT_TRUE(session.open(name, true, error)) << error;
  }

  ImportStats import(const std::string& text) {
    char* buf = nullptr;
    size_t len = 0;
    std::FILE* report = open_memstream(&buf, &len);
    Importer importer(session.db(), report);
    std::string error;
    EXPECT_TRUE(importer.import_text("rep.pgn", text, error)) << error;
    std::fclose(report);
    EXPECT_EQ(importer.stats().games_skipped, 0) << std::string(buf, len);
    std::free(buf);
    return importer.stats();
  }

  // Stores the descriptive text typed after the line, as move entry reads it, without the full
  // rules' check.
  void store_typed(const std::string& line, const char* typed) {
    pgn::ReadPoint at = play_line(line);
    chess::MoveRecord list[2];
    chess::GameState g = pgn::game_state_at(at, list);
    notation::Workspace ws;
    notation::set_typed_text(ws, typed);
    ASSERT_EQ(notation::read_move_text(g, ws), notation::EntryVerdict::kAccepted) << typed;
    chess::MoveRecord rec;
    chess::clear_record(rec);
    notation::fill_move_record(g, ws, rec);
    rec.PM[0] = chess::PIECECHR(g.board[rec.src]);
    rec.PC[0] = chess::PIECECHR(g.board[rec.dst]);
    notation::WRITEALG(g, ws, rec);
    ASSERT_EQ(movedb::ADDAMOVE(session.db(), rec), 0);
  }

  movedb::Database& db() { return session.db(); }
};

// A small repertoire: a note, a variation stored after its main line, a transposition into the
// position after 1. e4 e5 2. Nf3, castling, a promotion line and a result entry.
inline constexpr const char* kRepertoire =
    "[Event \"one\"]\n"
    "1. e4 {King pawn} e5 (1... c5 2. Nf3 d6 3. d4) 2. Nf3 Nc6 (2... Nf6 3. Nxe5) 3. Bb5 a6 "
    "4. Ba4 Nf6 5. O-O {[result RESIGN]} *\n\n"
    "[Event \"two\"]\n"
    "1. Nf3 {Reti} e5 2. e4 Nc6 3. d4 *\n\n"
    "[Event \"three\"]\n"
    "1. h4 g5 2. hxg5 h5 3. gxh6 Nf6 4. h7 Rg8 5. hxg8=N *\n";

}  // namespace kly::exchange::testing
