// The page's game-file services, the import and export of kly-pgn compiled into the browser
// build: a PGN file the page wrote into the notebook folder is imported into a notebook (made when
// missing), and a notebook is written out as a PGN file. The page calls them only while the
// program has no notebook open, so the engine serves one caller at a time. Each returns a text
// whose first line is "ok" or "failed" and whose other lines are the report.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/engine.h"
#include "exchange/db_session.h"
#include "exchange/exporter.h"
#include "exchange/importer.h"
#include "movedb/error_boundary.h"

namespace {

using namespace kly::exchange;
using namespace kly::pgn;

const char* answer(bool ok, const std::string& report) {
  static std::string text;
  text = std::string(ok ? "ok\n" : "failed\n") + report;
  return text.c_str();
}

// The table engine of the page's notebook calls (the program itself runs on its own), on the
// browser's file system.
kly::engine::Engine& page_engine() {
  static kly::engine::Engine engine(kly::engine::browser_file_system());
  return engine;
}

bool read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return !in.bad();
}

// Collects what the importer reports (skipped games, cut comments) as text.
class Report {
 public:
  Report() : file_(open_memstream(&buffer_, &size_)) {}
  ~Report() {
    if (file_) std::fclose(file_);
    std::free(buffer_);
  }
  std::FILE* file() { return file_ ? file_ : stderr; }
  std::string text() {
    if (!file_) return std::string();
    std::fflush(file_);
    return std::string(buffer_, size_);
  }

 private:
  char* buffer_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
};

}  // namespace

extern "C" {

// The page wrote the user's file to pgn_path; reports name it as file_name, the name the user
// chose it by.
EMSCRIPTEN_KEEPALIVE const char* kly_web_import_pgn(const char* name, const char* pgn_path,
                                                    const char* file_name) {
  std::string text;
  if (!read_file(pgn_path, text)) return answer(false, std::string("cannot read ") + file_name);
  DbSession session(page_engine());
  std::string error;
  if (!session.open(name, true, error)) return answer(false, error);
  Report report;
  Importer importer(session.db(), report.file());
  bool ok = importer.import_text(file_name, text, error);
  std::string close_error;
  if (!session.close(close_error) && ok) {
    error = close_error;
    ok = false;
  }
  std::string out = report.text() + import_summary(importer.stats());
  if (!ok) out += error + "\n";
  return answer(ok, out);
}

EMSCRIPTEN_KEEPALIVE const char* kly_web_export_pgn(const char* name, const char* out_path) {
  DbSession session(page_engine());
  std::string error;
  if (!session.open_copy(name, error)) return answer(false, error);
  ExportStats stats;
  std::string text;
  kly::movedb::DbError read_error;
  if (!kly::movedb::guarded(
          session.db(), [&] { text = export_tree(session.db(), ExportOptions{}, name, stats); },
          &read_error)) {
    return answer(false, std::string("cannot read notebook ") + name + ": " +
                             kly::movedb::describe(read_error));
  }
  if (!session.close(error)) return answer(false, error);
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (out.fail()) return answer(false, std::string("cannot write ") + out_path);
  char summary[200];
  std::snprintf(summary, sizeof summary,
                "%ld games, %ld moves, %ld positions, %ld transpositions, %ld notes, %ld results\n",
                stats.games, stats.moves, stats.positions, stats.transpositions, stats.notes,
                stats.results);
  std::string report = summary;
  if (stats.fallbacks > 0) {
    report += std::to_string(stats.fallbacks) +
              " moves written in algebraic: no descriptive text singles them out\n";
  }
  if (!stats.refused.empty()) {
    report += std::to_string(stats.refused.size()) +
              " stored moves left out: the rules of chess refuse them\n";
    for (const RefusedMove& r : stats.refused) report += "  " + r.fen + "  " + r.move + "\n";
  }
  return answer(true, report);
}

}  // extern "C"
