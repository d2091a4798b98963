// Fuzzes the opening of a damaged database and what is stored in one that opens. A small sound
// database (three moves of the start position, one with a two-line note) is made once; each input
// replaces one of its four files: the first byte chooses the file (moves table, moves index,
// notes table, notes index) and the rest are its bytes. The database is then opened as the prompt
// opens it (both tables, the header rows, inside an error frame). When that works the start
// position's alternates are listed, a note is loaded, and a move and a note made from the input's
// bytes are stored; the database is closed, opened again, and both must read back as stored
// (the database must also open again without a word of mending). Every other outcome must be an
// engine error or success: a crash, a sanitizer report, a leak or a hang is a finding.
// The files live in a file system held in memory, whose syncs are durable. The first byte's
// upper bits (its value divided by four) choose a power cut: none for 0, else the power goes at
// that changing file call of the storing and the closing, with a part of the unsynced writes
// kept, sector by sector, as the input's bytes choose. The database must then open again (its
// mends said), the move be either absent or there as stored, with its whole note when it points
// at one, and after a close it must open once more without a word of mending.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "chess/board.h"
#include "chess/game_state.h"
#include "chess/move_record.h"
#include "engine/error.h"
#include "engine/memory_file_system.h"
#include "engine/ndx_position.h"
#include "movedb/database.h"
#include "movedb/database_files.h"
#include "movedb/db_messages.h"
#include "movedb/moves_store.h"
#include "movedb/notes_store.h"
#include "movedb/row_access.h"
#include "movedb/schema.h"
#include "notebook_fuzzing.h"

namespace {

using namespace kly;
using fuzz::Notebook;

fuzz::Disk& disk() {
  static fuzz::Disk d(1 << 20);
  return d;
}
engine::MemoryFileSystem& files() { return disk().files; }
engine::Engine& program_engine() { return disk().engine; }

// The move list, the alternates and a database on them.
struct Session : Notebook {
  explicit Session(const std::string& base) : Notebook(disk(), base) {}
};

chess::MoveRecord start_move(const chess::GameState& g, int from, int to) {
  chess::MoveRecord r;
  chess::clear_record(r);
  chess::BOARDSTR(g.board, r.FRS);
  chess::set_field(r.TURN, 1, "W");
  r.src = static_cast<uint8_t>(from);
  r.dst = static_cast<uint8_t>(to);
  chess::encode_record(r);
  r.PM[0] = chess::PIECECHR(g.board[r.src]);
  r.PC[0] = chess::PIECECHR(g.board[r.dst]);
  return r;
}

std::string read_bytes(const std::string& path) {
  std::string bytes;
  if (!files().get(path, bytes)) std::abort();
  return bytes;
}

struct Fixture {
  std::string base;                // the database every input is opened as
  std::vector<std::string> paths;  // its four files
  std::vector<std::string> sound;  // the sound database's bytes of each
};

Fixture make_fixture() {
  Fixture fx;
  const std::string sound_base = "/fuzz/SOUND";
  fx.base = "/fuzz/DB";
  {
    Session s(sound_base);
    engine::dbf_set_exact(program_engine(), false);
    engine::ErrorFrame frame(program_engine(), 0);
    int code = frame.run([&] {
      if (movedb::MAKEDB(s.db, s.game) != 0) std::abort();
      movedb::LOADHEADERS(s.db, s.game);
      // e2-e4, d2-d4 and g1-f3 on the start board.
      const int moves[3][2] = {{85, 65}, {84, 64}, {97, 76}};
      for (const auto& m : moves) {
        chess::MoveRecord r = start_move(s.game, m[0], m[1]);
        if (movedb::ADDAMOVE(s.db, r) != 0) std::abort();
      }
      if (movedb::SCANALTS(s.db, s.game) != 3) std::abort();  // writes both notations
      movedb::Note first_note;
      first_note.set_line(0, "the open game");
      first_note.set_line(2, "a third line");
      if (movedb::SAVENOTE(s.db, s.game.alternates[0], first_note) != 0) std::abort();
      movedb::CLOSEDB(s.db);
    });
    if (code != 0) std::abort();
    const movedb::DatabasePaths& p = s.db.paths;
    for (const std::string& f : {p.moves, p.moves_index, p.notes, p.notes_index})
      fx.sound.push_back(read_bytes(f));
  }
  const movedb::DatabasePaths p = movedb::database_paths(fx.base);
  fx.paths = {p.moves, p.moves_index, p.notes, p.notes_index};
  return fx;
}

const Fixture& fixture() {
  static const Fixture fx = make_fixture();
  return fx;
}

using fuzz::Chooser;

// After the power went while the move and its note were stored: the database opens (mending
// what it must), the move is absent or as stored, a note it points at is the whole note; closed,
// it opens again without a word.
void check_after_cut(const Fixture& fx, const chess::MoveRecord& mine, const char* note,
                     size_t note_size) {
  {
    Session again(fx.base);
    engine::ErrorFrame frame(program_engine(), 0);
    const int code = frame.run([&] {
      movedb::OPENMOVES(again.db);
      movedb::OPENNOTES(again.db);
      char key[70];
      movedb::move_key(mine, key);
      if (movedb::SEEKMOVE(again.db, key) == 1) {
        chess::MoveRecord back;
        if (movedb::GETMOVE(again.db, back) != 0) std::abort();
        if (std::strcmp(back.DN, mine.DN) != 0) std::abort();
        if (std::strncmp(back.NOTENUM, "00000", 5) != 0) {
          movedb::Note loaded;
          movedb::LOADNOTE(again.db, back, loaded);
          if (std::memcmp(loaded.lines, note, note_size) != 0) std::abort();
        }
      }
      movedb::CLOSEDB(again.db);
    });
    if (code != 0) std::abort();
  }
  Session third(fx.base);
  engine::ErrorFrame frame(program_engine(), 0);
  const int code = frame.run([&] {
    movedb::OPENMOVES(third.db);
    movedb::OPENNOTES(third.db);
    if (third.messages.notices != 0) std::abort();  // the opening after the cut mended everything
    movedb::CLOSEDB(third.db);
  });
  if (code != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Fixture& fx = fixture();
  const size_t chosen = data[0] % 4;
  const long cut_at = data[0] / 4;
  files().clear();
  fuzz::Emptied emptied(disk());
  for (size_t i = 0; i < 4; ++i) {
    if (i == chosen) {
      files().put(fx.paths[i], data + 1, size - 1);
    } else {
      files().put(fx.paths[i], fx.sound[i]);
    }
  }

  bool stored = false;
  chess::MoveRecord mine;
  char note[movedb::kNoteLines][movedb::kNoteWidth];
  {
    Session s(fx.base);
    engine::dbf_set_exact(program_engine(), false);
    bool opened = false;
    {
      engine::ErrorFrame frame(program_engine(), 0);
      opened = frame.run([&] {
        movedb::OPENMOVES(s.db);
        movedb::OPENNOTES(s.db);
        movedb::CLEARSTORED(s.game);
        movedb::LOADHEADERS(s.db, s.game);
      }) == 0;
    }
    if (!opened) return 0;
    mine = start_move(s.game, 86, 66);  // f2-f4: not in the sound database
    std::memset(note, ' ', sizeof note);
    if (cut_at > 0) {
      files().keep_unsynced_by(Chooser(data, size));
      files().cut_power_at(cut_at);
    }
    {
      engine::ErrorFrame frame(program_engine(), 0);
      frame.run([&] {
        const int count = movedb::SCANALTS(s.db, s.game);
        chess::MoveRecord r;
        chess::clear_record(r);
        chess::set_field(r.NOTENUM, 5, "00001");
        movedb::Note loaded;
        movedb::LOADNOTE(s.db, count > 0 ? s.game.alternates[0] : r, loaded);
        // The move's notation and its note come from the input's last bytes, as printable text.
        for (size_t i = 0; i < sizeof note && i + 1 < size; ++i)
          (&note[0][0])[i] = static_cast<char>(' ' + data[size - 1 - i] % 95);
        char dn[11];
        for (int i = 0; i < 10; ++i) dn[i] = (&note[0][0])[i] == ' ' ? 'x' : (&note[0][0])[i];
        dn[10] = '\0';
        chess::set_field(mine.DN, 10, dn);
        if (movedb::ADDAMOVE(s.db, mine) != 0) return;
        movedb::Note saved;
        std::memcpy(saved.lines, note, sizeof note);
        stored = movedb::SAVENOTE(s.db, mine, saved) == 0;
      });
    }
    {
      engine::ErrorFrame closing(program_engine(), 0);
      if (closing.run([&] { movedb::CLOSEDB(s.db); }) != 0) stored = false;
    }
  }  // with the power gone, nothing after the cut reaches the files
  if (!files().powered()) {
    files().restore_power();
    files().keep_unsynced_by(nullptr);
    check_after_cut(fx, mine, &note[0][0], sizeof note);
    return 0;
  }
  files().restore_power();  // a cut past the last call is not made
  files().keep_unsynced_by(nullptr);
  if (!stored) return 0;

  // What was stored reads back after closing and opening again.
  Session again(fx.base);
  engine::ErrorFrame frame(program_engine(), 0);
  const int code = frame.run([&] {
    movedb::OPENMOVES(again.db);
    movedb::OPENNOTES(again.db);
    if (again.messages.notices != 0) std::abort();  // the first opening mended everything
    char key[70];
    movedb::move_key(mine, key);
    chess::MoveRecord back;
    if (movedb::SEEKMOVE(again.db, key) != 1 || movedb::GETMOVE(again.db, back) != 0) std::abort();
    if (std::strcmp(back.DN, mine.DN) != 0 || std::strcmp(back.NOTENUM, mine.NOTENUM) != 0)
      std::abort();
    movedb::Note loaded;
    movedb::LOADNOTE(again.db, back, loaded);
    if (std::memcmp(loaded.lines, note, sizeof note) != 0) std::abort();
    movedb::CLOSEDB(again.db);
  });
  if (code != 0) std::abort();
  return 0;
}
