// Arbitrary bytes as a game file, with no cut on its size (deep nesting must end cleanly).
// Convert: the algebraic text converts to itself, and through descriptive notation back to
// itself (no game or move dropped on the way). Import and export: the bytes imported into one
// notebook, that notebook exported and the export imported into a second: both hold the same
// stored moves (position, side, squares, flag word) and the same notes, unless the export had
// to leave out moves the full rules refuse at a position reached another way.
#include <unistd.h>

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
#include "exchange/db_session.h"
#include "exchange/exporter.h"
#include "exchange/importer.h"
#include "movedb/notes_store.h"
#include "movedb/row_access.h"
#include "movedb/schema.h"
#include "pgn/converter.h"

namespace {

using namespace kly;

// The table engine of this program.
kly::engine::Engine& program_engine() {
  static kly::engine::Engine engine;
  return engine;
}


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

// The folder the notebooks live in: on a memory file system the syncs of each commit cost
// nothing. Named in full, as the fuzzer's own paths are relative to the starting folder.
const std::string& folder() {
  static const std::string path = [] {
    char name[] = "/dev/shm/fuzz-pgn-XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    return std::string(name) + "/";
  }();
  return path;
}

// Imports text into a new notebook; false when the database failed (never expected).
bool import_into(exchange::DbSession& s, const char* base, const std::string& text) {
  const std::string name = folder() + base;
  for (const char* ext : {".DBF", ".NDX", ".TXT", ".NTX"}) std::remove((name + ext).c_str());
  std::string error;
  if (!s.open(name, true, error)) return false;
  exchange::Importer importer(s.db(), sink());
  importer.set_commit_per_batch(false);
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

void check_import_export(const std::string& text) {
  std::vector<std::string> first, second;
  std::string exported;
  exchange::ExportStats stats;
  {
    exchange::DbSession a(program_engine());
    if (!import_into(a, "FUZZA", text)) std::abort();
    engine::ErrorFrame frame(program_engine(), 0);
    if (frame.run([&] {
          first = dump(a.db());
          exported = exchange::export_tree(a.db(), exchange::ExportOptions{}, "FUZZA", stats);
        }) != 0)
      std::abort();
  }
  if (!stats.refused.empty()) return;
  exchange::DbSession b(program_engine());
  if (!import_into(b, "FUZZB", exported)) std::abort();
  engine::ErrorFrame frame(program_engine(), 0);
  if (frame.run([&] { second = dump(b.db()); }) != 0) std::abort();
  if (first != second) {
    std::fprintf(stderr, "export:\n%s\n", exported.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  check_convert(text);
  check_import_export(text);
  return 0;
}
