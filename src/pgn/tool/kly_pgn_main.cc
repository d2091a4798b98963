// kly-pgn: brings games from game files into a notebook database, writes the notebook out as a
// game file, and converts game files between the two notations.
//
//   kly-pgn import NAME FILE...
//   kly-pgn export NAME [-o FILE] [--notation algebraic|descriptive]
//   kly-pgn convert --to algebraic|descriptive [-o FILE] FILE...
//   kly-pgn lookup | book | import-book ... (tool/book_commands.h)
//
// Exit status: 0 done, 1 a missing or damaged database or an unreadable file, 2 bad usage.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/error.h"
#include "pgn/converter.h"
#include "pgn/db_session.h"
#include "pgn/exporter.h"
#include "pgn/importer.h"
#include "pgn/tool/book_commands.h"

namespace {

using namespace kly::pgn;

// Prints the usage lines of import, export and convert, then kBookUsage, and returns 2 so that a
// caller can end with return usage().
int usage() {
  std::fprintf(stderr,
               "usage: kly-pgn import NAME FILE...\n"
               "       kly-pgn export NAME [-o FILE] [--notation algebraic|descriptive]\n"
               "       kly-pgn convert --to algebraic|descriptive [-o FILE] FILE...\n%s",
               kBookUsage);
  return 2;
}

// Reads the whole file in binary, so line endings arrive unchanged. It returns false when the file
// cannot be opened or a read fails partway. text is assigned only on success, so on failure it
// keeps what it held.
bool read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return false;
  text = s.str();
  return true;
}

// An empty path means standard output, and its flush result decides success. Otherwise the file is
// truncated, and close() comes before the fail() check so that an error while flushing on close
// also counts.
bool write_output(const std::string& path, const std::string& text) {
  if (path.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return !out.fail();
}

// n is assigned only for a recognised word, so on false the caller's default stays.
bool parse_notation(const std::string& word, Notation& n) {
  if (word == "algebraic") n = Notation::kAlgebraic;
  else if (word == "descriptive") n = Notation::kDescriptive;
  else return false;
  return true;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "kly-pgn: %s\n", message.c_str());
  return 1;
}

// Expects NAME followed by at least one FILE. Every file is probed before the database is opened,
// so an unreadable path ends the run before the session is opened.
int run_import(const std::vector<std::string>& args) {
  if (args.size() < 2) return usage();
  const std::string& name = args[0];
  std::vector<std::string> files(args.begin() + 1, args.end());
  for (const std::string& f : files) {
    std::ifstream probe(f, std::ios::binary);
    if (!probe) return fail("cannot read " + f + ": " + std::strerror(errno));
  }
  DbSession session;
  std::string error;
  if (!session.open(name, true, error)) return fail(error);
  Importer importer(session.db(), stderr);
  // The first file that fails to read or import stops the loop, and the files after it are never
  // read.
  bool ok = true;
  for (const std::string& f : files) {
    std::string text;
    if (!read_file(f, text)) {
      error = "cannot read " + f;
      ok = false;
      break;
    }
    if (!importer.import_text(f, text, error)) {
      ok = false;
      break;
    }
  }
  // The session is closed even after a failure. Its close error replaces error only when nothing
  // failed earlier, so the first error is the one reported.
  std::string close_error;
  if (!session.close(close_error) && ok) {
    error = close_error;
    ok = false;
  }
  // The counts are printed whether or not the run failed, covering whatever was done before a
  // stop.
  const ImportStats& s = importer.stats();
  std::printf("%ld games, %ld moves stored, %ld moves already present, %ld notes written, "
              "%ld games skipped\n",
              s.games, s.moves_stored, s.moves_present, s.notes_written, s.games_skipped);
  if (s.notes_cut > 0) std::printf("%ld comments cut to fit a note\n", s.notes_cut);
  return ok ? 0 : fail(error);
}

// NAME and the options may come in any order. The first word without a leading dash is NAME. A
// second such word, an unknown dash word, or -o or --notation as the last word with no value all
// give usage.
int run_export(const std::vector<std::string>& args) {
  std::string name, output;
  Notation notation = Notation::kAlgebraic;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) {
      output = args[++i];
    } else if (args[i] == "--notation" && i + 1 < args.size()) {
      if (!parse_notation(args[++i], notation)) return usage();
    } else if (name.empty() && !args[i].empty() && args[i][0] != '-') {
      name = args[i];
    } else {
      return usage();
    }
  }
  if (name.empty()) return usage();
  DbSession session;
  std::string error;
  if (!session.open(name, false, error)) return fail(error);
  ExportStats stats;
  std::string text;
  // export_tree runs inside the frame. A nonzero code from run means an engine error stopped it,
  // and that code with frame.message() becomes the error text.
  kly::engine::ErrorFrame frame(0);
  int code = frame.run([&] { text = export_tree(session.db(), notation, name, stats); });
  if (code != 0) return fail("cannot read database " + name + ": " + engine_error_text(code, frame.message()));
  // The session is closed and the output written only after the export succeeded, so a failed
  // export writes nothing.
  if (!session.close(error)) return fail(error);
  if (!write_output(output, text)) return fail("cannot write " + output);
  // Statistics go to stderr, so they never mix into an export written to stdout.
  std::fprintf(stderr, "kly-pgn: %ld moves, %ld positions, %ld transpositions, %ld notes, %ld results\n",
               stats.moves, stats.positions, stats.transpositions, stats.notes, stats.results);
  if (stats.left_out > 0)
    std::fprintf(stderr,
                 "kly-pgn: %ld stored moves left out with what follows them: the full rules of "
                 "chess refuse them\n",
                 stats.left_out);
  return 0;
}

// --to is required, and every word without a leading dash is a file, taken in the order given.
int run_convert(const std::vector<std::string>& args) {
  std::string output;
  Notation to = Notation::kAlgebraic;
  bool have_to = false;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--to" && i + 1 < args.size()) {
      if (!parse_notation(args[++i], to)) return usage();
      have_to = true;
    } else if (args[i] == "-o" && i + 1 < args.size()) {
      output = args[++i];
    } else if (!args[i].empty() && args[i][0] == '-') {
      return usage();
    } else {
      files.push_back(args[i]);
    }
  }
  if (!have_to || files.empty()) return usage();
  std::string result;
  ConvertStats stats;
  for (const std::string& f : files) {
    std::string text;
    // An unreadable file ends the run before any output is written, since the result is written
    // only once, after the loop.
    if (!read_file(f, text)) return fail("cannot read " + f + ": " + std::strerror(errno));
    std::string converted = convert_text(f, text, to, stderr, stats);
    // A line feed separates one file's converted text from the previous one only when both are
    // nonempty. A file that converts to nothing adds no separator.
    if (!result.empty() && !converted.empty()) result += "\n";
    result += converted;
  }
  if (!write_output(output, result)) return fail("cannot write " + output);
  // The counts are shown only when some game was skipped.
  if (stats.games_skipped > 0)
    std::fprintf(stderr, "kly-pgn: %ld games converted, %ld skipped\n", stats.games,
                 stats.games_skipped);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A missing command, like an unknown one, gives usage. The words after the command are passed on
  // unchanged.
  if (argc < 2) return usage();
  const std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "import") return run_import(args);
  if (command == "export") return run_export(args);
  if (command == "convert") return run_convert(args);
  if (command == "lookup") return run_lookup(args);
  if (command == "book") return run_book(args);
  if (command == "import-book") return run_import_book(args);
  return usage();
}
