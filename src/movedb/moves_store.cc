#include "movedb/moves_store.h"

#include <cstdio>
#include <cstring>

#include "chess/board.h"
#include "movedb/batch.h"
#include "movedb/row_access.h"
#include "notation/workspace.h"
#include "notation/write_alg.h"
#include "notation/write_desc.h"

namespace kly::movedb {

namespace {

bool all_blank(const char* text, size_t width) {
  for (size_t i = 0; i < width && text[i] != '\0'; ++i)
    if (text[i] != ' ') return false;
  return true;
}

void add_error(Database& db, int number) {
  char line[80];
  std::snprintf(line, sizeof line, "Error #%d in ADDAMOVE, press any key to continue", number);
  db.messages.show_error(line);
}

}  // namespace

void ALTERROR(Database& db, int number) {
  char line[80];
  std::snprintf(line, sizeof line, "Error #%d in SCANALTS, press any key to continue", number);
  db.messages.show_error(line);
}

namespace {

// Stores the move in the row found under its key (existing), else in the first free row, else
// in a new row. Whether the table has free rows is remembered once a look found none, until
// DELALT frees one or the table is opened again: a new move then costs one walk of the index.
int store_move(Database& db, chess::MoveRecord& rec, bool existing) {
  if (!existing) {
    const bool free_row = !db.facts().moves_without_free_rows && SEEKMOVE(db, "~") != 0;
    if (!free_row) {
      db.facts().moves_without_free_rows = true;
      NEWMOVEROW(db);
    }
  }
  chess::MoveRecord scratch{};
  if (GETMOVE(db, scratch) != 0) {
    add_error(db, kErrAddRead);
    return -1;
  }
  // A move stored again keeps the note its row already has: the typed record has none yet.
  if (existing && std::strcmp(rec.NOTENUM, "00000") == 0 &&
      std::strcmp(scratch.NOTENUM, "00000") != 0) {
    std::memcpy(rec.NOTENUM, scratch.NOTENUM, sizeof rec.NOTENUM);
  }
  scratch = rec;
  if (PUTMOVE(db, scratch) != 0) {
    add_error(db, kErrAddWrite);
    return -1;
  }
  commit_changes(db, kCommitMoves);
  rec.stored = 1;
  db.messages.clear_messages();
  return 0;
}

}  // namespace

int ADDAMOVE(Database& db, chess::MoveRecord& rec) {
  char key[70];
  move_key(rec, key);
  return store_move(db, rec, SEEKMOVE(db, key) != 0);
}

int add_new_move(Database& db, chess::MoveRecord& rec) { return store_move(db, rec, false); }

int SCANALTS(Database& db, chess::GameState& game) {
  for (int i = 0; i < chess::kAlternatesSize; ++i) {
    game.alternates[i].stored = 0;
    chess::set_field(game.alternates[i].DN, 10, "");
  }
  char key[66];
  chess::BOARDSTR(game.board, key);
  const char side = game.side == chess::kBlack ? 'B' : 'W';
  key[64] = side;
  key[65] = '\0';
  if (SEEKMOVE(db, key) == 0) return 0;
  int i = 0;
  bool filled_in = false;  // notation written into a row: committed like any completed change
  notation::Workspace ws;  // the writers' buffers
  for (;;) {
    chess::MoveRecord& alt = game.alternates[i];
    if (GETMOVE(db, alt) != 0) {
      ALTERROR(db, kErrScanRead);
      return -1;
    }
    if (std::memcmp(alt.FRS, key, 64) != 0 || alt.TURN[0] != side) break;
    alt.stored = 1;
    bool written = false;
    if (all_blank(alt.DN, 10)) {
      notation::WRITEDESC(game, ws, alt);
      written = !all_blank(alt.DN, 10);
    }
    if (all_blank(alt.AN, 6)) {
      notation::WRITEALG(game, ws, alt);
      written = written || !all_blank(alt.AN, 6);
    }
    if (written && PUTMOVE(db, alt) != 0) {
      ALTERROR(db, kErrScanWrite);
      return -1;
    }
    filled_in = filled_in || written;
    ++i;
    if (NEXTMOVE(db) == 0 || i == chess::kAlternatesSize) break;
  }
  if (filled_in) commit_changes(db, kCommitMoves);
  return i;
}

int DELALT(Database& db, chess::GameState& game, int index) {
  if (index < 0 || index >= chess::kAlternatesSize) return 0;
  char key[70];
  move_key(game.alternates[index], key);
  if (SEEKMOVE(db, key) == 0) return 0;
  chess::MoveRecord scratch{};
  if (GETMOVE(db, scratch) != 0) {
    ALTERROR(db, kErrDelRead);
    return -1;
  }
  scratch.FRS[0] = kFreeMark;
  db.facts().moves_without_free_rows = false;
  if (PUTMOVE(db, scratch) != 0) {
    ALTERROR(db, kErrDelWrite);
    return -1;
  }
  commit_changes(db, kCommitMoves);
  return 0;
}

}  // namespace kly::movedb
