/*
 * The three kly-pgn commands that serve other chess programs follow one order: options and
 * operands are checked first, returning status 2 through usage_error before any notebook is
 * touched. Then a DbSession opens the notebook, the work runs on session.db(), and the session is
 * closed before anything is printed. Reads run inside movedb::guarded, so a database error comes
 * back as a DbError and ends as a one-line failure with status 1. lookup and book only read, while
 * import-book opens with true and reports a notebook that did not exist before.
 */
#include "app/pgn_book_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "app/pgn_command_lines.h"
#include "app/pgn_files.h"
#include "exchange/book.h"
#include "exchange/db_session.h"
#include "exchange/lookup.h"
#include "movedb/error_boundary.h"
#include "chess/fen.h"

namespace kly::app {

using exchange::BookEntry;
using exchange::BookImportStats;
using exchange::BookStats;
using exchange::DbSession;
using exchange::LookupResult;
using exchange::book_bytes;
using exchange::import_book;
using exchange::lookup_json;
using exchange::lookup_position;
using exchange::lookup_text;
using exchange::make_book;
using exchange::position_of_line;
using exchange::read_book;
using chess::Position;
using chess::parse_fen;
using chess::start_position;

namespace {

// Accepts only a decimal count from 0 to 100000: "12" gives 12, while "", "12x", "-1" and "100001"
// return false and leave value untouched, so the caller's default survives.
bool number_arg(const std::string& text, int& value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || v < 0 || v > 100000) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace

// Prints the moves stored for one position, as text or with --json as JSON, with at most --lines
// lines (default 10). The position comes either from --fen or from a move line.
int run_lookup(engine::Engine& engine, const std::vector<std::string>& operands,
               const ToolOptions& options) {
  if (operands.size() > 1) return usage_error("lookup: one notebook NAME, not \"" + operands[1] + "\" too");
  const std::string name = operands.empty() ? "" : operands[0];
  const std::string* fen_arg = option(options, "--fen");
  const std::string* moves_arg = option(options, "--moves");
  const std::string* desc_arg = option(options, "--descriptive");
  if (moves_arg && desc_arg) return usage_error("lookup: --moves or --descriptive, not both");
  // --descriptive shares the slot of --moves, so both kinds of move text reach position_of_line
  // the same way.
  if (!moves_arg) moves_arg = desc_arg;
  const bool have_fen = fen_arg != nullptr, have_moves = moves_arg != nullptr;
  const std::string fen = have_fen ? *fen_arg : "", moves = have_moves ? *moves_arg : "";
  const bool json = option(options, "--json") != nullptr;
  int max_lines = 10;
  if (const std::string* l = option(options, "--lines"); l && !number_arg(*l, max_lines))
    return usage_error("lookup: --lines takes a count, not \"" + *l + "\"");
  if (name.empty()) return usage_error("lookup: the notebook NAME is missing");
  // One comparison rejects both cases: neither a FEN nor moves given, or both given.
  if (have_fen == have_moves) return usage_error("lookup: give the position by --fen or by moves, one of them");
  chess::Position pos;
  std::vector<chess::MoveRecord> line;
  std::string error;
  // A move line also fills line with the moves played, and lookup_position receives that line with
  // the position; a FEN leaves line empty.
  if (have_fen ? !chess::parse_fen(fen, pos, error) : !position_of_line(moves, pos, line, error))
    return usage_error("lookup: " + error);
  DbSession session(engine);
  if (!session.open_to_read(name, error)) return failure(error);
  LookupResult result;
  movedb::DbError read_error;
  if (!movedb::guarded(
          session.db(), [&] { result = lookup_position(session.db(), pos, line, max_lines); },
          &read_error))
    return failure("cannot read notebook " + name + ": " + movedb::describe(read_error));
  // The session is closed before printing, so a close failure gives status 1 with no output on
  // standard output.
  if (!session.close(error)) return failure(error);
  const std::string text = json ? lookup_json(result) : lookup_text(result);
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Status 1 when nothing is stored for the position, so a caller can tell a known position from
  // an unknown one without parsing the output.
  return result.moves.empty() ? 1 : 0;
}

// Writes the notebook as book entries to -o FILE, then prints what was written and what was left
// out.
int run_book(engine::Engine& engine, const std::vector<std::string>& operands,
             const ToolOptions& options) {
  const std::string* output = option(options, "-o");
  if (operands.size() != 1 || output == nullptr || output->empty())
    return usage_error("book: give the notebook NAME and -o FILE.bin");
  const std::string& name = operands[0];
  std::string error;
  // The output is checked first, so that a wrong name costs no walk through the notebook.
  OutputFile out;
  if (!out.open(*output, error)) return failure(error);
  DbSession session(engine);
  if (!session.open_to_read(name, error)) return failure(error);
  BookStats stats;
  std::vector<BookEntry> entries;
  movedb::DbError read_error;
  if (!movedb::guarded(session.db(), [&] { entries = make_book(session.db(), stats); },
                       &read_error))
    return failure("cannot read notebook " + name + ": " + movedb::describe(read_error));
  if (!session.close(error)) return failure(error);
  // A write error is only recorded here and is reported by finish; until finish succeeds, an
  // earlier file at that path keeps its contents.
  out.write(book_bytes(entries));
  if (!out.finish(error)) return failure(error);
  std::printf("%ld positions, %ld book entries written to %s\n", stats.positions, stats.entries,
              output->c_str());
  // Each count that is left out gets a line only when it is nonzero.
  if (stats.results > 0) std::printf("%ld result entries left out\n", stats.results);
  if (stats.refused > 0)
    std::printf("%ld stored moves left out with what follows them: the full rules of chess refuse them\n",
                stats.refused);
  if (stats.unreached > 0)
    std::printf("%ld stored moves not reached from the starting position\n", stats.unreached);
  return 0;
}

// Stores a book's entries as moves, walking from the starting position or from --fen. depth stays
// -1 when --depth is not given, and the closing note then leaves out "within --depth".
int run_import_book(engine::Engine& engine, const std::vector<std::string>& operands,
                    const ToolOptions& options) {
  const std::vector<std::string>& plain = operands;
  int depth = -1;
  if (const std::string* d = option(options, "--depth"); d && !number_arg(*d, depth))
    return usage_error("import-book: --depth takes a count, not \"" + *d + "\"");
  const std::string* fen_arg = option(options, "--fen");
  const std::string fen = fen_arg ? *fen_arg : "";
  if (plain.size() != 2) return usage_error("import-book: give the notebook NAME and one FILE.bin");
  chess::Position start = chess::start_position();
  std::string error;
  if (!fen.empty() && !chess::parse_fen(fen, start, error)) return usage_error("import-book: --fen: " + error);
  std::string text;
  if (!read_input(plain[1], text, error)) return failure(error);
  std::vector<BookEntry> book;
  if (!read_book(text, book, error)) return failure(plain[1] + ": " + error);
  DbSession session(engine);
  // Asked before open, because open with true can make the notebook, and afterwards its existence
  // would no longer tell whether to print the "created" line.
  const bool existed = session.exists(plain[0]);
  if (!session.open(plain[0], true, error)) return failure(error);
  if (!existed) std::printf("new database %s created\n", plain[0].c_str());
  BookImportStats stats;
  const bool ok = import_book(session.db(), book, start, depth, stats, error);
  std::string close_error;
  // The session is closed even after a failed import. When the import failed, its own error is
  // reported instead of the close error.
  if (!session.close(close_error) && ok) return failure(close_error);
  if (!ok) return failure("storing the book's moves failed: " + error);
  std::printf("%ld positions, %ld moves stored, %ld moves already present\n", stats.positions,
              stats.stored, stats.present);
  if (stats.refused > 0) std::printf("%ld book entries that are no legal move left out\n", stats.refused);
  if (stats.unreached > 0)
    std::printf("%ld book entries not reached from the %s position%s\n", stats.unreached,
                fen.empty() ? "starting" : "given", depth >= 0 ? " within --depth" : "");
  return 0;
}

}  // namespace kly::app
