// Arbitrary bytes as a game file, with no cut on its size (deep nesting must end cleanly).
// Convert: the algebraic text converts to itself, and through descriptive notation back to
// itself (no game or move dropped on the way). Import and export: the bytes imported into one
// notebook and that notebook exported. A power cut: the export imported into a second notebook
// with the power lost at a changing file call of the import the bytes choose (a part of the
// unsynced writes kept, sector by sector, as they choose too): it opens again, each of its moves
// is one the first import stored, with its whole note or none, and importing the export again
// gives exactly what the first import stored; when the choice falls past the import's last call
// no power is cut, and the second notebook must hold exactly what the first does. So the export
// read back keeps every stored move (position, side, squares, flag word) and note, unless it had
// to leave out moves the full rules refuse at a position reached another way: then the bytes
// themselves are imported into the second notebook, with the cut. The notebooks live in a file
// system held in memory, whose syncs are durable for the second one only; each starts as a copy
// of an empty notebook made once.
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
#include "notebook_fuzzing.h"

namespace {

using namespace kly;

fuzz::Disk& disk() {
  static fuzz::Disk d(8 << 20);
  return d;
}
engine::MemoryFileSystem& files() { return disk().files; }

const fuzz::EmptyNotebook& empty_notebook() {
  static const fuzz::EmptyNotebook empty(disk());
  return empty;
}

// A notebook opened as the tool opens it (an empty one laid down when missing), closed quietly
// at the end.
struct Notebook : fuzz::Notebook {
  explicit Notebook(const std::string& name) : fuzz::Notebook(disk(), name), base(name) {}
  bool open() {
    if (!movedb::moves_file_exists(db.engine, db.paths)) empty_notebook().put(disk(), base);
    return open_as_tool();
  }
  std::string base;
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

// The whole import and its export: the rows of the whole import, the export (empty when it had
// to leave moves out), and the changing file calls the import made.
void import_and_export(const std::string& text, std::vector<std::string>& first,
                       std::string& exported, long& calls) {
  exchange::ExportStats stats;
  // No power is cut here: syncs that are not durable spare the notebook its journals.
  files().set_durable(false);
  Notebook a("/fuzz/FUZZA");
  if (!a.open()) std::abort();
  const long before = files().changing_calls();
  if (!import_text(a, text) || !a.close()) std::abort();
  calls = files().changing_calls() - before;
  if (!a.open()) std::abort();
  engine::ErrorFrame frame(disk().engine, 0);
  if (frame.run([&] {
        first = dump(a.db);
        exported = exchange::export_tree(a.db, exchange::ExportOptions{}, "FUZZA", stats);
      }) != 0)
    std::abort();
  if (!stats.refused.empty()) exported.clear();
}

std::string without_note(const std::string& row) { return row.substr(0, row.find('|') + 1); }

// source (the export, or the bytes themselves) imported with the power cut where the bytes
// choose; whole: the rows of the first import.
void check_power_cut(const std::string& text, const std::string& source, bool is_export,
                     const std::vector<std::string>& whole, long calls) {
  fuzz::Chooser choose(text.data(), text.size());
  files().set_durable(true);
  {
    Notebook c("/fuzz/FUZZC");
    if (!c.open()) std::abort();
    files().keep_unsynced_by(choose);
    // This import also writes journals: about twice the calls of the first.
    if (calls > 0) files().cut_power_at(1 + static_cast<long>(choose(2 * static_cast<size_t>(calls))));
    const bool imported = import_text(c, source);
    if (!c.close() && files().powered()) std::abort();
    if (!imported && files().powered()) std::abort();
  }  // with the power gone, nothing after the cut reaches the files
  const bool cut = !files().powered();
  files().restore_power();
  files().keep_unsynced_by(nullptr);
  Notebook c("/fuzz/FUZZC");
  if (!c.open()) std::abort();
  std::vector<std::string> rows;
  engine::ErrorFrame frame(disk().engine, 0);
  if (frame.run([&] { rows = dump(c.db); }) != 0) std::abort();
  if (!cut) {
    if (rows != whole) {
      if (is_export) std::fprintf(stderr, "export:\n%s\n", source.c_str());
      std::fprintf(stderr, "imported again: %zu rows, first %zu\n", rows.size(), whole.size());
      std::abort();
    }
    return;
  }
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
  if (!import_text(c, source)) std::abort();
  if (frame.run([&] { rows = dump(c.db); }) != 0) std::abort();
  if (rows != whole) {
    if (is_export) std::fprintf(stderr, "export:\n%s\n", source.c_str());
    std::fprintf(stderr, "imported again after the power cut: %zu rows, whole %zu\n", rows.size(),
                 whole.size());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  empty_notebook();  // made before the disk is emptied for the input
  check_convert(text);
  files().clear();
  fuzz::Emptied emptied(disk());
  std::vector<std::string> whole;
  std::string exported;
  long calls = 0;
  import_and_export(text, whole, exported, calls);
  const bool is_export = !exported.empty() || whole.empty();
  check_power_cut(text, is_export ? exported : text, is_export, whole, calls);
  return 0;
}
