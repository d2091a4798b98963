/*
 * Runs the lookup, book and import-book commands of kly-pgn on a notebook. Each command reads its
 * arguments by hand, and a flag takes the next argument only when one is left, so a flag at the
 * end falls through to "unexpected argument". Usage mistakes print the usage text and return 2;
 * other failures return 1. Notebook work runs between DbSession open and close inside an
 * engine::ErrorFrame, which turns a raised engine error into a code and a message. Output is
 * written only after the close succeeds.
 */
#include "pgn/tool/book_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/error.h"
#include "pgn/db_session.h"
#include "pgn/fen.h"
#include "pgn/lookup.h"
#include "pgn/polyglot.h"

namespace kly::pgn {

namespace {

int usage_error(const std::string& what) {
  std::fprintf(stderr, "kly-pgn: %s\nusage:\n%s", what.c_str(), kBookUsage);
  return 2;
}

int failure(const std::string& message) {
  std::fprintf(stderr, "kly-pgn: %s\n", message.c_str());
  return 1;
}

bool number_arg(const std::string& text, int& value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  // Accepts only a whole decimal from 0 to 100000. "12x" stops at 'x', and an empty text, a
  // negative number or an overflow (errno set) is refused; value is left as it was.
  if (text.empty() || *end != '\0' || errno != 0 || v < 0 || v > 100000) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace

int run_lookup(const std::vector<std::string>& args) {
  std::string name, fen, moves;
  bool have_fen = false, have_moves = false, json = false;
  int max_lines = 10;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    if (a == "--fen" && has_value) {
      fen = args[++i];
      have_fen = true;
    } else if ((a == "--moves" || a == "--descriptive") && has_value) {
      if (have_moves) return usage_error("give the moves once");
      moves = args[++i];
      have_moves = true;
    } else if (a == "--json") {
      json = true;
    } else if (a == "--lines" && has_value) {
      if (!number_arg(args[++i], max_lines)) return usage_error("--lines takes a count, not \"" + args[i] + "\"");
    } else if (name.empty() && !a.empty() && a[0] != '-') {
      name = a;
    } else {
      return usage_error("lookup: unexpected argument \"" + a + "\"");
    }
  }
  if (name.empty()) return usage_error("lookup: the notebook NAME is missing");
  // Exactly one of --fen and the moves is required: both or neither is refused.
  if (have_fen == have_moves) return usage_error("lookup: give the position by --fen or by moves, one of them");
  StdPosition pos;
  std::vector<chess::MoveRecord> line;
  std::string error;
  // position_of_line also fills line with the records of the moves played, which lookup_position
  // receives.
  if (have_fen ? !parse_fen(fen, pos, error) : !position_of_line(moves, pos, line, error))
    return usage_error("lookup: " + error);
  DbSession session;
  if (!session.open(name, false, error)) return failure(error);
  LookupResult result;
  engine::ErrorFrame frame(0);
  // A raise inside the lambda leaves code non-zero and result as it was; the frame keeps the
  // message.
  const int code = frame.run([&] { result = lookup_position(session.db(), pos, line, max_lines); });
  if (code != 0) return failure("cannot read notebook " + name + ": " + engine_error_text(code, frame.message()));
  if (!session.close(error)) return failure(error);
  const std::string text = json ? lookup_json(result) : lookup_text(result);
  std::fwrite(text.data(), 1, text.size(), stdout);
  // The exit status is 1 when the position has no moves, even though the text has been printed.
  return result.moves.empty() ? 1 : 0;
}

int run_book(const std::vector<std::string>& args) {
  std::string name, output;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) output = args[++i];
    else if (name.empty() && !args[i].empty() && args[i][0] != '-') name = args[i];
    else return usage_error("book: unexpected argument \"" + args[i] + "\"");
  }
  if (name.empty() || output.empty()) return usage_error("book: give the notebook NAME and -o FILE.bin");
  DbSession session;
  std::string error;
  if (!session.open(name, false, error)) return failure(error);
  BookStats stats;
  std::vector<BookEntry> entries;
  engine::ErrorFrame frame(0);
  const int code = frame.run([&] { entries = make_book(session.db(), stats); });
  if (code != 0) return failure("cannot read notebook " + name + ": " + engine_error_text(code, frame.message()));
  if (!session.close(error)) return failure(error);
  const std::string bytes = book_bytes(entries);
  // trunc replaces any earlier file. fail is checked after close, so a failed open, write or flush
  // is reported.
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  if (out.fail()) return failure("cannot write " + output);
  std::printf("%ld positions, %ld book entries written to %s\n", stats.positions, stats.entries,
              output.c_str());
  // The counts of what was left out are printed only when they are non-zero.
  if (stats.results > 0) std::printf("%ld result entries left out\n", stats.results);
  if (stats.refused > 0)
    std::printf("%ld stored moves left out with what follows them: the full rules of chess refuse them\n",
                stats.refused);
  if (stats.unreached > 0)
    std::printf("%ld stored moves not reached from the starting position\n", stats.unreached);
  return 0;
}

int run_import_book(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  std::string fen;
  // The -1 stays when --depth is not given, since number_arg never yields a negative count.
  int depth = -1;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--depth" && i + 1 < args.size()) {
      if (!number_arg(args[++i], depth)) return usage_error("--depth takes a count, not \"" + args[i] + "\"");
    } else if (args[i] == "--fen" && i + 1 < args.size()) {
      fen = args[++i];
    } else if (!args[i].empty() && args[i][0] != '-') {
      plain.push_back(args[i]);
    } else {
      return usage_error("import-book: unexpected argument \"" + args[i] + "\"");
    }
  }
  // The two plain arguments are the notebook NAME first and the book FILE second.
  if (plain.size() != 2) return usage_error("import-book: give the notebook NAME and one FILE.bin");
  StdPosition start = start_position();
  std::string error;
  // --fen replaces start; without it, start_position() is passed on.
  if (!fen.empty() && !parse_fen(fen, start, error)) return usage_error("import-book: --fen: " + error);
  std::ifstream in(plain[1], std::ios::binary);
  if (!in) return failure("cannot read " + plain[1] + ": " + std::strerror(errno));
  std::ostringstream text;
  // The whole file is read into memory before read_book parses it.
  text << in.rdbuf();
  std::vector<BookEntry> book;
  if (!read_book(text.str(), book, error)) return failure(plain[1] + ": " + error);
  DbSession session;
  if (!session.open(plain[0], true, error)) return failure(error);
  BookImportStats stats;
  const bool ok = import_book(session.db(), book, start, depth, stats, error);
  std::string close_error;
  // The session is closed whether or not the import worked. Its error is reported only when the
  // import itself succeeded; otherwise the import's error is reported.
  if (!session.close(close_error) && ok) return failure(close_error);
  if (!ok) return failure("storing the book's moves failed: " + error);
  std::printf("%ld positions, %ld moves stored, %ld moves already present\n", stats.positions,
              stats.stored, stats.present);
  if (stats.refused > 0) std::printf("%ld book entries that are no legal move left out\n", stats.refused);
  return 0;
}

}  // namespace kly::pgn
