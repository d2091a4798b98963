// kly-pgn: brings games from game files into a notebook database, writes the notebook out as a
// game file, and converts game files between the two notations.
//
//   kly-pgn import [--no-create] [--keep-commands] [--no-games] NAME FILE...
//   kly-pgn export [-o FILE] [--notation algebraic|descriptive] [--order stored|key] [--games [--notes]] NAME
//   kly-pgn games (--fen FEN | --moves LINE) [--json] NAME
//   kly-pgn convert --to algebraic|descriptive [-o FILE] FILE...
//   kly-pgn lookup | book | import-book ... (pgn_book_commands.h)
//   kly-pgn compact NAME (pgn_compact.h)
//
// Each subcommand is a row of kCommands: its usage line, its options and its run function, over
// one argument parser (so a subcommand is added by adding a row). Exit status: 0 done, 1 the
// data had problems (games or moves that could not be stored or written, a file or database
// that cannot be read or written), 2 bad usage. --help prints the usage and what each option
// does on standard output. Files are read and written through pgn_files.h.
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/pgn_book_commands.h"
#include "app/pgn_compact.h"
#include "app/pgn_train_command.h"
#include "app/pgn_files.h"
#include "app/pgn_games_commands.h"
#include "exchange/db_session.h"
#include "exchange/exporter.h"
#include "exchange/importer.h"
#include "movedb/error_boundary.h"
#include "pgn/converter.h"

namespace {

using namespace kly::pgn;
using namespace kly::exchange;
using namespace kly::app;

constexpr int kDone = 0, kProblems = 1, kUsage = 2;

// What a subcommand accepts.
struct OptionRow {
  // Compared with the whole argument word, so "--to=algebraic" or an abbreviation such as "--no"
  // is an unknown option.
  const char* name;  // "-o", "--to"
  bool takes_value;
};

struct Args {
  // Set by main just before run is called; the row functions dereference it.
  kly::engine::Engine* engine = nullptr;       // the table engine of this run
  // Keyed by the option's name. A switch maps to "", so has() rather than value() tells whether it
  // was given.
  std::map<std::string, std::string> options;  // given options ("" for a switch)
  std::vector<std::string> operands;
  bool has(const char* name) const { return options.count(name) != 0; }
  std::string value(const char* name, const std::string& otherwise = "") const {
    auto it = options.find(name);
    return it == options.end() ? otherwise : it->second;
  }
};

// main finds a subcommand by name, parses the remaining words against its options, and calls run
// with the filled Args.
struct Command {
  const char* name;
  const char* usage;
  std::vector<OptionRow> options;
  int (*run)(const Args&);
  const char* help;  // what it does and what each option means, for --help
};

int run_import(const Args& args);
int run_export(const Args& args);
int run_convert(const Args& args);
// These adapters unpack Args for subcommands defined elsewhere, which take the engine, the
// operands and the options (compact takes only the operands).
int run_lookup_row(const Args& a) { return run_lookup(*a.engine, a.operands, a.options); }
int run_book_row(const Args& a) { return run_book(*a.engine, a.operands, a.options); }
int run_games_row(const Args& a) { return run_games(*a.engine, a.operands, a.options); }
int run_train_row(const Args& a) { return run_train(*a.engine, a.operands, a.options); }
int run_import_book_row(const Args& a) {
  return run_import_book(*a.engine, a.operands, a.options);
}
int run_compact_row(const Args& a) { return run_compact(*a.engine, a.operands); }

const std::vector<Command>& commands() {
  // A function-local static, built once on first use. The rows' order is the order of the usage
  // lines and of the search in main.
  static const std::vector<Command> table = {
      {"import",
       "kly-pgn import [--no-create] [--keep-commands] [--no-games] NAME FILE...",
       {{"--no-create", false}, {"--keep-commands", false}, {"--no-games", false}},
       run_import,
       "  Stores the games of the PGN files in the notebook NAME (NAME.DBF, NAME.NDX, NAME.TXT\n"
       "  and NAME.NTX), making it when it is missing, and keeps each game (its tags, result and\n"
       "  main line) in the games files beside it; a game kept already is skipped.\n"
       "    --no-create      refuse a notebook that does not exist instead of making it\n"
       "    --keep-commands  keep the [%...] commands of comments in the notes\n"
       "    --no-games       store the moves only; keep no games (NAME.GMS, NAME.GMX, NAME.GML)\n"},
      {"export",
       "kly-pgn export [-o FILE] [--notation algebraic|descriptive] [--order stored|key] "
       "[--games [--notes]] NAME",
       {{"-o", true}, {"--notation", true}, {"--order", true}, {"--games", false}, {"--notes", false}},
       run_export,
       "  Writes the notebook NAME as PGN: the tree from the starting position, then every\n"
       "  stored move that tree does not reach, as games of their own.\n"
       "    -o FILE          write to FILE instead of standard output\n"
       "    --notation N     algebraic (the default) or descriptive moves\n"
       "    --order O        a position's moves in the order they were stored (stored, the\n"
       "                     default) or in the alternates screen's order (key)\n"
       "    --games          write the games the notebook keeps instead, as they were imported\n"
       "    --notes          with --games: the tree's notes on their moves as comments\n"},
      {"convert",
       "kly-pgn convert --to algebraic|descriptive [-o FILE] FILE...",
       {{"--to", true}, {"-o", true}},
       run_convert,
       "  Rewrites PGN files in the other notation, without a notebook.\n"
       "    --to N           the notation to write: algebraic or descriptive\n"
       "    -o FILE          write to FILE instead of standard output\n"},
      {"lookup",
       "kly-pgn lookup (--fen FEN | --moves \"e4 e5 Nf3\" | --descriptive \"P-K4 P-K4 N-KB3\") [--json] "
       "[--lines N] NAME",
       {{"--fen", true}, {"--moves", true}, {"--descriptive", true}, {"--json", false}, {"--lines", true}},
       run_lookup_row,
       "  Prints the moves the notebook NAME holds for a position, and the lines reaching it.\n"
       "    --fen FEN        the position as a FEN text\n"
       "    --moves LINE     the position after these moves from the start (either notation)\n"
       "    --descriptive LINE  the same, for a line written in descriptive notation\n"
       "    --json           print one JSON object instead of text\n"
       "    --lines N        show at most N lines that reach the position (default 10)\n"},
      {"games",
       "kly-pgn games (--fen FEN | --moves \"e4 e5 Nf3\") [--json] NAME",
       {{"--fen", true}, {"--moves", true}, {"--json", false}},
       run_games_row,
       "  Lists the games the notebook NAME keeps that pass through a position, with the\n"
       "  games and score (for the side to move) of each move played there next.\n"
       "    --fen FEN        the position as a FEN text\n"
       "    --moves LINE     the position after these moves from the start\n"
       "    --json           print one JSON object instead of text\n"},
      {"book", "kly-pgn book -o FILE.bin NAME", {{"-o", true}}, run_book_row,
       "  Writes the notebook NAME as a Polyglot opening book.\n"
       "    -o FILE.bin      the book file to write\n"},
      {"import-book",
       "kly-pgn import-book [--depth N] [--fen FEN] NAME FILE.bin",
       {{"--depth", true}, {"--fen", true}},
       run_import_book_row,
       "  Stores the moves of a Polyglot book in the notebook NAME, made when it is missing.\n"
       "    --depth N        only moves up to N moves deep (default: no limit)\n"
       "    --fen FEN        start from this position instead of the starting position\n"},
      {"compact", "kly-pgn compact NAME", {}, run_compact_row,
       "  Builds the notebook NAME's two index files again with their pages full (fewer levels\n"
       "  to read on every look-up), and prints each one's shape before and after.\n"},
      {"train", "kly-pgn train --side white|black [--json] NAME",
       {{"--side", true}, {"--json", false}}, run_train_row,
       "  Prints, per first move of the notebook NAME, the positions where the side is to move\n"
       "  with a stored answer (cards), how many the training table NAME.TRN knows, the new\n"
       "  ones, and the known ones due today and within the week.\n"
       "    --side S         white or black\n"
       "    --json           print one JSON object instead of text\n"},
  };
  return table;
}

void print_usage(std::FILE* to) {
  // The first line starts with "usage: " and the rest are indented by the same seven characters,
  // so the commands line up.
  const char* lead = "usage: ";
  for (const Command& c : commands()) {
    std::fprintf(to, "%s%s\n", lead, c.usage);
    lead = "       ";
  }
  std::fprintf(to, "       kly-pgn --help\n");
}

// --help: the usage, then each subcommand with what it does and what its options mean.
void print_help() {
  print_usage(stdout);
  std::printf(
      "\nGame files in and out of a KLY notebook. NAME is a notebook as named at the program's\n"
      "prompt. Exit status: 0 done, 1 the data or a file had problems, 2 bad usage.\n");
  // Each row's help text ends with its own line feed, so the blocks are separated only by the
  // leading "\n".
  for (const Command& c : commands()) std::printf("\n%s\n%s", c.usage, c.help);
  std::printf("\nkly-pgn --help (or -h, or help) prints this text.\n");
}

// A usage error: what was wrong, then the usage, on standard error.
int usage_error(const std::string& what) {
  std::fprintf(stderr, "kly-pgn: %s\n", what.c_str());
  print_usage(stderr);
  return kUsage;
}

// Splits a subcommand's arguments into options and operands; "--" ends the options. False with
// the wrong argument named in error.
bool parse_args(const std::vector<std::string>& words, const Command& command, Args& out,
                std::string& error) {
  // For example, "-o out.pgn --games NAME" for export gives options {"-o": "out.pgn", "--games":
  // ""} and operands {NAME}. A lone "-" and every word after "--" are operands.
  bool options_end = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (options_end || w.size() < 2 || w[0] != '-') {
      out.operands.push_back(w);
      continue;
    }
    if (w == "--") {
      options_end = true;
      continue;
    }
    const OptionRow* row = nullptr;
    // Rows are searched by exact name, so a word like "-x" that no row names is an error, not an
    // operand.
    for (const OptionRow& o : command.options)
      if (w == o.name) row = &o;
    if (row == nullptr) {
      error = std::string(command.name) + ": unknown option " + w;
      return false;
    }
    // A repeated option is refused rather than letting the later value win.
    if (out.has(row->name)) {
      error = std::string(command.name) + ": " + w + " given twice";
      return false;
    }
    if (row->takes_value) {
      // A value option takes the next word whatever it is, so "-o --games" writes to a file named
      // "--games".
      if (i + 1 >= words.size()) {
        error = std::string(command.name) + ": " + w + " needs a value";
        return false;
      }
      out.options[row->name] = words[++i];
    } else {
      out.options[row->name] = "";
    }
  }
  return true;
}

// "--to french": false with the argument named.
bool parse_notation(const std::string& option, const std::string& word, Notation& n,
                    std::string& error) {
  // Only these exact lower-case words are accepted; "Algebraic" is refused.
  if (word == "algebraic") {
    n = Notation::kAlgebraic;
  } else if (word == "descriptive") {
    n = Notation::kDescriptive;
  } else {
    error = option + " " + word + ": the notation is algebraic or descriptive";
    return false;
  }
  return true;
}

// Prefixes "kly-pgn: " as usage_error does but prints no usage, for problems with the data rather
// than with the command line.
int fail(const std::string& message) {
  std::fprintf(stderr, "kly-pgn: %s\n", message.c_str());
  return kProblems;
}

int run_import(const Args& args) {
  if (args.operands.size() < 2)
    return usage_error(args.operands.empty() ? "import: NAME and FILE missing"
                                             : "import: no FILE given");
  // NAME is the first operand, and every later operand is a file, imported in order.
  const std::string& name = args.operands[0];
  std::vector<std::string> files(args.operands.begin() + 1, args.operands.end());
  std::string error;
  // Every file is checked before the notebook is made, so a wrong name makes nothing.
  for (const std::string& f : files)
    if (!check_input(f, error)) return fail(error);
  DbSession session(*args.engine);
  // Taken before open, because open with true makes a missing notebook, after which it would
  // exist.
  const bool exists = session.exists(name);
  if (!exists && args.has("--no-create"))
    return fail("no database " + name + ": not created (--no-create)");
  if (!session.open(name, true, error)) return fail(error);
  // Checked after opening: a notebook just made, or one holding no moves, is compacted at the end.
  const bool fresh = notebook_without_moves(session);
  if (!exists) {
    // Flushed so this line is out before anything the importer writes to stderr.
    std::printf("new database %s created\n", name.c_str());
    std::fflush(stdout);
  }
  ReadOptions options;
  options.keep_commands = args.has("--keep-commands");
  if (!args.has("--no-games") && !session.open_games(true, error)) return fail(error);
  // The importer stores into the session's database and writes its reports to stderr; keep_games
  // gives it the session's games store.
  Importer importer(session.db(), stderr, options);
  importer.keep_games(session.games());
  bool ok = true;
  // The first file that cannot be read or imported stops the loop. Later files are not touched,
  // and error keeps the reason.
  for (const std::string& f : files) {
    std::string text;
    if (!read_input(f, text, error)) {
      ok = false;
      break;
    }
    if (!importer.import_text(f, text, error)) {
      ok = false;
      break;
    }
  }
  // A notebook that held no moves gets its indexes built whole, pages full, at the end.
  if (ok && fresh && !compact_notebook(session, error)) ok = false;
  std::string close_error;
  // The session is closed even after a failure. A close error is reported only when nothing failed
  // before, so the first reason wins.
  if (!session.close(close_error) && ok) {
    error = close_error;
    ok = false;
  }
  // The summary is printed whether or not the import failed, so a partial import still reports
  // what was stored.
  std::fputs(import_summary(importer.stats()).c_str(), stdout);
  std::fflush(stdout);
  if (!ok) return fail(error);
  // An import that finished still exits with 1 when some moves could not be stored.
  return importer.stats().moves_lost() ? kProblems : kDone;
}

int run_export(const Args& args) {
  // Exactly one operand is accepted: the notebook name.
  if (args.operands.empty()) return usage_error("export: NAME missing");
  if (args.operands.size() > 1)
    return usage_error("export: unexpected argument " + args.operands[1]);
  // --games hands the whole command over before --notation and --order are looked at, so those are
  // not checked here when --games is given.
  if (args.has("--games")) return run_export_games(*args.engine, args.operands, args.options);
  if (args.has("--notes")) return usage_error("export: --notes goes with --games");
  const std::string& name = args.operands[0];
  ExportOptions options;
  std::string error;
  if (args.has("--notation") &&
      !parse_notation("--notation", args.value("--notation"), options.notation, error))
    return usage_error("export: " + error);
  const std::string order = args.value("--order", "stored");
  // Only "key" changes options.order; "stored" keeps what ExportOptions starts with.
  if (order == "key") {
    options.order = kly::movedb::MoveOrder::kKey;
  } else if (order != "stored") {
    return usage_error("export: --order " + order + ": the order is stored or key");
  }
  // An empty value, which is the default, stands for standard output, as the help text says.
  const std::string output = args.value("-o");
  DbSession session(*args.engine);
  // The notebook is opened before the output, so a notebook that cannot be opened fails before -o
  // is touched.
  if (!session.open_to_read(name, error)) return fail(error);
  ExportStats stats;
  OutputFile out;
  if (!out.open(output, error)) return fail(error);
  kly::movedb::DbError read_error;
  // A database error raised while the tree is written is caught into read_error and turned into
  // status 1 with its description, instead of reaching run_guarded_main.
  if (!kly::movedb::guarded(
          session.db(),
          [&] {
            export_tree(session.db(), options, name, stats,
                        [&out](std::string_view text) { out.write(text); });
          },
          &read_error))
    return fail("cannot read database " + name + ": " + kly::movedb::describe(read_error));
  if (!session.close(error)) return fail(error);
  if (!out.finish(error)) return fail(error);
  // The counts go to stderr, so standard output, when it carries the PGN, holds nothing else.
  std::fprintf(stderr,
               "kly-pgn: %ld games, %ld moves, %ld positions, %ld transpositions, %ld notes, "
               "%ld results\n",
               stats.games, stats.moves, stats.positions, stats.transpositions, stats.notes,
               stats.results);
  // Moves written in algebraic during a descriptive export are only reported here; they do not
  // change the exit status.
  if (stats.fallbacks > 0)
    std::fprintf(stderr,
                 "kly-pgn: %ld moves written in algebraic: no descriptive text singles them out\n",
                 stats.fallbacks);
  // Any refused move makes the export end with status 1, although the output was already finished
  // above.
  if (stats.refused.empty()) return kDone;
  // The list goes to standard output unless the game file itself does.
  std::FILE* list = output.empty() ? stderr : stdout;
  std::fprintf(list, "%zu stored moves left out: the rules of chess refuse them\n",
               stats.refused.size());
  for (const RefusedMove& r : stats.refused)
    std::fprintf(list, "  %s  %s\n", r.fen.c_str(), r.move.c_str());
  return kProblems;
}

int run_convert(const Args& args) {
  if (!args.has("--to")) return usage_error("convert: --to missing");
  // This starting value is replaced by parse_notation or never used.
  Notation to = Notation::kAlgebraic;
  std::string error;
  if (!parse_notation("--to", args.value("--to"), to, error))
    return usage_error("convert: " + error);
  if (args.operands.empty()) return usage_error("convert: no FILE given");
  std::string result;
  ConvertStats stats;
  // Every file is read and converted in memory before the output is opened, so a file that cannot
  // be read stops the command before anything is written.
  for (const std::string& f : args.operands) {
    std::string text;
    if (!read_input(f, text, error)) return fail(error);
    std::string converted = convert_text(f, text, to, stderr, stats);
    // One "\n" goes between two non-empty results; an empty result adds nothing.
    if (!result.empty() && !converted.empty()) result += "\n";
    result += converted;
  }
  OutputFile out;
  if (!out.open(args.value("-o"), error)) return fail(error);
  out.write(result);
  if (!out.finish(error)) return fail(error);
  if (stats.games_skipped > 0 || stats.lines_stopped > 0)
    std::fprintf(stderr, "kly-pgn: %ld games converted, %ld skipped, %ld lines cut short\n",
                 stats.games, stats.games_skipped, stats.lines_stopped);
  // Status 1 when any game was skipped or any line cut short in any file, since stats is shared
  // across all files.
  return stats.games_skipped > 0 || stats.lines_stopped > 0 ? kProblems : kDone;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  // --help or -h anywhere before "--" wins over everything else, even after a subcommand, so
  // "kly-pgn import --help" prints the full help. After "--" the word is left to the subcommand as
  // an operand.
  for (const std::string& w : words) {
    if (w == "--help" || w == "-h") {
      print_help();
      return kDone;
    }
    if (w == "--") break;
  }
  // A bare "kly-pgn" is a usage error, status 2.
  if (words.empty()) return usage_error("no command given");
  // "help" is recognised only as the first word.
  if (words[0] == "help") {
    print_help();
    return kDone;
  }
  for (const Command& c : commands()) {
    if (words[0] != c.name) continue;
    Args args;
    std::string error;
    // The subcommand's own name is not passed; parsing starts at the word after it.
    if (!parse_args(std::vector<std::string>(words.begin() + 1, words.end()), c, args, error))
      return usage_error(error);
    // Each run gets a fresh, default-constructed engine, which the subcommand reaches only through
    // args.engine.
    kly::engine::Engine engine;
    args.engine = &engine;
    // The subcommand runs inside run_guarded_main, and main returns its result.
    return kly::movedb::run_guarded_main([&] { return c.run(args); });
  }
  // Reached only when no row matched the first word.
  return usage_error("unknown command " + words[0]);
}
