// Arbitrary bytes as a game file, with no cut on its size (deep nesting must end cleanly).
// Convert: the algebraic text converts to itself, and through descriptive notation back to
// itself (no game or move dropped on the way). Import and export: the bytes imported into one
// notebook, that notebook exported and the export imported into a second: both hold the same
// stored moves (position, side, squares, flag word) and the same notes, unless the export had
// to leave out moves the full rules refuse at a position reached another way. A power cut: the
// bytes imported into a third notebook with the power lost at a changing file call of the
// import the bytes choose (a part of the unsynced writes kept, sector by sector, as they choose
// too): it opens again, each of its moves is one the whole import stored, with its whole note or
// none, and importing the bytes again gives exactly what the whole import stored. The notebooks
// live in a file system held in memory, whose syncs are durable for the third one only.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/dbf_table.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/memory_file_system.h"
#include "exchange/exporter.h"
#include "exchange/importer.h"
#include "movedb/database.h"
#include "movedb/database_files.h"
#include "movedb/database_open.h"
#include "movedb/db_messages.h"
#include "movedb/notes_store.h"
#include "movedb/row_access.h"
#include "movedb/schema.h"
#include "pgn/converter.h"

namespace {

using namespace kly;

// The files every input is played on, and the table engine on them.
engine::MemoryFileSystem& files() {
  // A small disk: a file claiming more records than it holds finds it full.
  static engine::MemoryFileSystem fs(true, 8 << 20);
  return fs;
}

kly::engine::Engine& program_engine() {
  static kly::engine::Engine engine(files());
  return engine;
}

// Empties the files and the engine's page cache when an input ends: what the input allocated is
// freed within it, else libFuzzer runs it again to look for a leak.
struct Emptied {
  ~Emptied() {
    program_engine().drop_shared_cache();
    files().clear();
  }
};

class QuietMessages : public movedb::DbMessages {
 public:
  void show_error(const char*) override {}
  void clear_messages() override {}
  void show_notice(const char*) override {}
};

// A notebook opened as the tool opens it (made when missing), closed quietly at the end.
struct Notebook {
  QuietMessages messages;
  movedb::Database db{program_engine(), messages};
  std::vector<chess::MoveRecord> list = std::vector<chess::MoveRecord>(chess::kMoveListSize);
  std::vector<chess::MoveRecord> alts = std::vector<chess::MoveRecord>(chess::kAlternatesSize);
  chess::GameState game;

  Notebook() {
    for (chess::MoveRecord& r : list) chess::clear_record(r);
    for (chess::MoveRecord& r : alts) chess::clear_record(r);
    game.moves = list.data();
    game.alternates = alts.data();
  }
  ~Notebook() { movedb::close_database(db); }
  bool open(const std::string& name) {
    db.paths = movedb::database_paths(name);
    db.typed_name = name;
    const bool exists = movedb::moves_file_exists(db.engine, db.paths);
    return movedb::open_database(db, game, !exists, nullptr) == movedb::OpenResult::kOpen;
  }
  bool close() { return movedb::close_database(db); }
};


std::FILE* sink() {
  static std::FILE* f = std::fopen("/dev/null", "w");
  return f;
}

// Every stored row but the header rows: key, flag word and note lines, in key order.
std::vector<std::string> dump(movedb::Database& db) {
  std::vector<std::string> rows;
  movedb::TOPMOVE(db);
  while (engine::dbf_status(*db.moves) == engine::kOnRecord) {
    chess::MoveRecord rec;
    if (movedb::GETMOVE(db, rec) != 0) std::abort();
    if (rec.FRS[0] == movedb::kFreeMark) break;
    if (std::strncmp(rec.FRS, chess::kBlankPosition, 64) != 0) {
      std::string row = std::string(rec.FRS) + rec.TURN + rec.SRC + rec.DST + rec.FLAG + "|";
      if (std::strncmp(rec.NOTENUM, "00000", 5) != 0) {
        movedb::Note note;
        movedb::LOADNOTE(db, rec, note);
        for (int i = 0; i < movedb::kNoteLines; ++i) row += note.line(i) + "/";
      }
      rows.push_back(row);
    }
    if (movedb::NEXTMOVE(db) == 0) break;
  }
  return rows;
}

// Imports text into the open notebook; false when the import failed.
bool import_text(Notebook& n, const std::string& text) {
  std::string error;
  exchange::Importer importer(n.db, sink());
  return importer.import_text("fuzz.pgn", text, error);
}

void check_convert(const std::string& text) {
  pgn::ConvertStats a, b, c, d;
  const std::string alg = pgn::convert_text("fuzz.pgn", text, pgn::Notation::kAlgebraic, sink(), a);
  const std::string again = pgn::convert_text("alg.pgn", alg, pgn::Notation::kAlgebraic, sink(), b);
  if (again != alg || b.games_skipped != 0 || b.lines_stopped != 0) std::abort();
  const std::string desc =
      pgn::convert_text("alg.pgn", alg, pgn::Notation::kDescriptive, sink(), c);
  const std::string back =
      pgn::convert_text("desc.pgn", desc, pgn::Notation::kAlgebraic, sink(), d);
  if (back != alg || d.games_skipped != 0 || d.lines_stopped != 0) std::abort();
}

// The whole import, its export and the export imported: the rows of the whole import, and the
// changing file calls its import made.
void check_import_export(const std::string& text, std::vector<std::string>& first, long& calls) {
  std::vector<std::string> second;
  std::string exported;
  exchange::ExportStats stats;
  // No power is cut here: syncs that are not durable spare the notebooks their journals.
  files().set_durable(false);
  {
    Notebook a;
    if (!a.open("/fuzz/FUZZA")) std::abort();
    const long before = files().changing_calls();
    if (!import_text(a, text) || !a.close()) std::abort();
    calls = files().changing_calls() - before;
    if (!a.open("/fuzz/FUZZA")) std::abort();
    engine::ErrorFrame frame(program_engine(), 0);
    if (frame.run([&] {
          first = dump(a.db);
          exported = exchange::export_tree(a.db, exchange::ExportOptions{}, "FUZZA", stats);
        }) != 0)
      std::abort();
  }
  if (!stats.refused.empty()) return;
  Notebook b;
  if (!b.open("/fuzz/FUZZB") || !import_text(b, exported)) std::abort();
  engine::ErrorFrame frame(program_engine(), 0);
  if (frame.run([&] { second = dump(b.db); }) != 0) std::abort();
  if (first != second) {
    std::fprintf(stderr, "export:\n%s\n", exported.c_str());
    std::abort();
  }
}

// The input's own choice of where the power goes and what the disk keeps.
struct Chooser {
  uint64_t state;
  explicit Chooser(const std::string& text) : state(1469598103934665603ull) {
    for (unsigned char c : text) state = (state ^ c) * 1099511628211ull;
    state |= 1;
  }
  size_t operator()(size_t n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<size_t>(state % n);
  }
};

std::string without_note(const std::string& row) { return row.substr(0, row.find('|') + 1); }

void check_power_cut(const std::string& text, const std::vector<std::string>& whole, long calls) {
  if (calls <= 0) return;
  Chooser choose(text);
  files().set_durable(true);
  {
    Notebook c;
    if (!c.open("/fuzz/FUZZC")) std::abort();
    files().keep_unsynced_by(choose);
    // The third import also writes journals: about twice the calls of the first.
    files().cut_power_at(1 + static_cast<long>(choose(2 * static_cast<size_t>(calls))));
    import_text(c, text);
    c.close();
  }  // with the power gone, nothing after the cut reaches the files
  const bool cut = !files().powered();
  files().restore_power();
  files().keep_unsynced_by(nullptr);
  if (!cut) return;
  Notebook c;
  if (!c.open("/fuzz/FUZZC")) std::abort();
  std::vector<std::string> rows;
  engine::ErrorFrame frame(program_engine(), 0);
  if (frame.run([&] { rows = dump(c.db); }) != 0) std::abort();
  std::vector<std::string> bare;
  for (const std::string& row : whole) bare.push_back(without_note(row));
  for (const std::string& row : rows) {
    const bool stored = std::find(whole.begin(), whole.end(), row) != whole.end() ||
                        std::find(bare.begin(), bare.end(), row) != bare.end();
    if (!stored) {
      std::fprintf(stderr, "after the power cut: %s\n", row.c_str());
      std::abort();
    }
  }
  if (!import_text(c, text)) std::abort();
  if (frame.run([&] { rows = dump(c.db); }) != 0) std::abort();
  if (rows != whole) {
    std::fprintf(stderr, "imported again after the power cut: %zu rows, whole %zu\n", rows.size(),
                 whole.size());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  check_convert(text);
  files().clear();
  Emptied emptied;
  std::vector<std::string> whole;
  long calls = 0;
  check_import_export(text, whole, calls);
  check_power_cut(text, whole, calls);
  return 0;
}
