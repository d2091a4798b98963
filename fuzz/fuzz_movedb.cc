// Fuzzes the opening of a damaged database and what is stored in one that opens. A small sound
// database (three moves of the start position, one with a two-line note) is made once; each input
// replaces one of its four files: the first byte chooses the file (moves table, moves index,
// notes table, notes index) and the rest are its bytes. The database is then opened as the prompt
// opens it (both tables, the header rows, inside an error frame). When that works the start
// position's alternates are listed, a note is loaded, and a move and a note made from the input's
// bytes are stored; the database is closed, opened again, and both must read back as stored
// (the database must also open again without a word of mending). Every other outcome must be an
// engine error or success: a crash, a sanitizer report, a leak or a hang is a finding.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "chess/board.h"
#include "chess/game_state.h"
#include "chess/move_record.h"
#include "engine/error.h"
#include "engine/ndx_position.h"
#include "movedb/database.h"
#include "movedb/database_files.h"
#include "movedb/db_messages.h"
#include "movedb/moves_store.h"
#include "movedb/notes_store.h"
#include "movedb/row_access.h"
#include "movedb/schema.h"

namespace {

using namespace kly;

// The table engine of this program.
kly::engine::Engine& program_engine() {
  static kly::engine::Engine engine;
  return engine;
}



class QuietMessages : public movedb::DbMessages {
 public:
  void show_error(const char*) override {}
  void clear_messages() override {}
  void show_notice(const char*) override { ++notices; }
  int notices = 0;
};

// The move list, the alternates and a database on them.
struct Session {
  QuietMessages messages;
  movedb::Database db{program_engine(), messages};
  std::vector<chess::MoveRecord> list = std::vector<chess::MoveRecord>(chess::kMoveListSize);
  std::vector<chess::MoveRecord> alts = std::vector<chess::MoveRecord>(chess::kAlternatesSize);
  chess::GameState game;

  explicit Session(const std::string& base) {
    for (chess::MoveRecord& r : list) chess::clear_record(r);
    for (chess::MoveRecord& r : alts) chess::clear_record(r);
    game.moves = list.data();
    game.alternates = alts.data();
    chess::board_from_string(game.board, chess::kInitialBoardString);
    game.side = chess::kWhite;
    db.paths = movedb::database_paths(base);
  }
  ~Session() {
    engine::ErrorFrame frame(program_engine(), 0);
    frame.run([&] { movedb::CLOSEDB(db); });
  }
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
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

struct Fixture {
  std::string base;                // the database every input is opened as
  std::vector<std::string> paths;  // its four files
  std::vector<std::string> sound;  // the sound database's bytes of each
};

Fixture make_fixture() {
  char tmpl[] = "/tmp/fuzz_movedb_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) std::abort();
  Fixture fx;
  const std::string sound_base = std::string(tmpl) + "/SOUND";
  fx.base = std::string(tmpl) + "/DB";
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Fixture& fx = fixture();
  const size_t chosen = data[0] % 4;
  for (size_t i = 0; i < 4; ++i) {
    const std::string& bytes = fx.sound[i];
    if (i == chosen) {
      write_bytes(fx.paths[i], data + 1, size - 1);
    } else {
      write_bytes(fx.paths[i], reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
  }
  // Files the mends of an earlier input left beside the database.
  for (const char* side : {".new", ".bad", ".part", ".tmp"}) {
    for (const std::string& path : fx.paths) std::remove((path + side).c_str());
  }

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
  bool stored = false;
  chess::MoveRecord mine = start_move(s.game, 86, 66);  // f2-f4: not in the sound database
  char note[movedb::kNoteLines][movedb::kNoteWidth];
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
      std::memset(note, ' ', sizeof note);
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
