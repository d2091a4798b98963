// kly-pgn against the tools players already use, both sides run as programs on the same games,
// CPU time (user and system, from the child's resource usage) and largest resident size.
// G generated games (KLY_BENCH_SIZES, default "2000,20000"; 200 with KLY_BENCH_QUICK=1) of 40 to
// 100 plies from the start, the first ten plies among the first three legal moves (so openings
// are shared and transpose), are written as one game file and imported once into a notebook (not
// measured). Then, each the best of the repetitions:
//  - export: `kly-pgn export NB -o FILE` (the notebook's tree written) against pgn-extract
//    reading and writing the game file (`pgn-extract -s -o FILE games.pgn`);
//  - book: `kly-pgn book NB -o FILE.bin` against `polyglot make-book -pgn games.pgn -bin FILE.bin
//    -min-game 1` (every position of every game, as the notebook keeps them).
// Printed: each side's CPU seconds and resident size, and "ratio export_G" and "ratio book_G" as
// our speed over the peer's (peer CPU time / ours: 1.0 or more is as fast or faster), with
// "ratio book_G_memory" as our largest resident size over the peer's. A peer that is not
// installed is skipped with a line saying so.
//
//   bench_peers [FOLDER]     (with FOLDER, the game files and notebooks are made and kept there;
//                             KLY_PGN_TOOL=PATH runs that kly-pgn instead of this build's)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "chess/full_rules.h"
#include "engine/engine.h"
#include "exchange/db_session.h"
#include "exchange/importer.h"
#include "pgn/move_writer.h"
#include "pgn/pgn_writer.h"

using namespace kly::exchange;
using namespace kly::pgn;
namespace chess = kly::chess;
namespace fs = std::filesystem;

kly::engine::Engine& program_engine() {
  static kly::engine::Engine engine;
  return engine;
}

namespace {

std::string generate_games(long count, unsigned seed) {
  std::mt19937 rng(seed);
  std::string text;
  for (long g = 0; g < count; ++g) {
    chess::Position pos = chess::start_position();
    MoveTextWriter out;
    const int plies = 40 + static_cast<int>(rng() % 61);
    for (int ply = 0; ply < plies; ++ply) {
      std::vector<chess::Move> moves = chess::legal_moves(pos);
      if (moves.empty()) break;
      const size_t pick = ply < 10 ? rng() % std::min<size_t>(3, moves.size()) : rng() % moves.size();
      out.move(ply, chess::san_text(pos, moves[pick]));
      chess::play(pos, moves[pick]);
    }
    text += tag_line("Event", "Generated " + std::to_string(g));
    text += tag_line("Site", "?");
    text += tag_line("Date", "????.??.??");
    text += tag_line("Round", "-");
    text += tag_line("White", "?");
    text += tag_line("Black", "?");
    text += tag_line("Result", "*");
    text += "\n" + out.finish("*") + "\n";
  }
  return text;
}

[[noreturn]] void fail(const std::string& error) {
  std::fprintf(stderr, "bench_peers: %s\n", error.c_str());
  std::exit(1);
}

void import_notebook(const std::string& file, const std::string& text, const std::string& name) {
  DbSession session(program_engine());
  std::string error;
  Importer importer(session.db(), stderr);
  importer.set_commit_per_batch(false);
  if (!session.open(name, true, error) || !importer.import_text(file, text, error) ||
      !session.close(error))
    fail(error);
}

// The program's path: the name itself when it holds a slash, else the first in PATH or
// /usr/games (where Debian puts chess programs); "" when none.
std::string find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  std::string dirs = std::string(path ? path : "/usr/bin:/bin") + ":/usr/games";
  for (size_t at = 0; at <= dirs.size();) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(at, end - at) + "/" + name;
    if (end > at && access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

struct Run {
  double cpu = 0;    // seconds, user and system
  long rss_kb = 0;   // largest resident size
};

// Runs the program with its output thrown away; the best CPU time of the repetitions. An exit
// status above `worst` fails the bench (kly-pgn export ends with 1 when it lists refused moves).
Run run_best(const std::vector<std::string>& argv, int worst = 0) {
  Run best{1e300, 0};
  for (int rep = 0; rep < kly::bench::repetitions(); ++rep) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      if (std::freopen("/dev/null", "w", stdout) == nullptr ||
          std::freopen("/dev/null", "w", stderr) == nullptr)
        _exit(126);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) > worst)
      fail(argv[0] + " " + argv[1] + " failed (status " + std::to_string(status) + ")");
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    best.cpu = std::min(best.cpu, cpu);
    best.rss_kb = std::max(best.rss_kb, usage.ru_maxrss);
  }
  return best;
}

void print_run(const std::string& name, const Run& r) {
  std::printf("bench %s_cpu: %.3f s\n", name.c_str(), r.cpu);
  std::printf("bench %s_rss: %ld KB\n", name.c_str(), r.rss_kb);
}

}  // namespace

int main(int argc, char** argv) {
  // KLY_PGN_TOOL in the environment runs another build of kly-pgn (an earlier one, to compare).
  const char* other_tool = std::getenv("KLY_PGN_TOOL");
  const std::string tool = other_tool && *other_tool ? other_tool : KLY_PGN_TOOL;
  std::string folder = (fs::temp_directory_path() / "kly-bench-peers-XXXXXX").string();
  const bool keep = argc > 1;
  if (keep) {
    folder = argv[1];
    fs::create_directories(folder);
  } else if (!mkdtemp(folder.data())) {
    return 1;
  }
  fs::current_path(folder);
  const std::string extract = find_program("pgn-extract");
  const std::string polyglot = find_program("polyglot");
  if (extract.empty()) std::printf("bench export peer: skipped, pgn-extract is not installed\n");
  if (polyglot.empty()) std::printf("bench book peer: skipped, polyglot is not installed\n");
  for (long games : kly::bench::sizes({2000, 20000}, 200)) {
    const std::string g = std::to_string(games);
    const std::string name = "PEERS" + g, file = "games" + g + ".pgn";
    if (!DbSession(program_engine()).exists(name)) {
      const std::string text = generate_games(games, 20261215);
      std::ofstream(file, std::ios::binary) << text;
      import_notebook(file, text, name);
    }
    const Run ours_export = run_best({tool, "export", name, "-o", "ours" + g + ".pgn"}, 1);
    print_run("export_" + g + "_kly", ours_export);
    if (!extract.empty()) {
      const Run peer = run_best({extract, "-s", "-o", "peer" + g + ".pgn", file});
      print_run("export_" + g + "_pgn_extract", peer);
      std::printf("ratio export_%s: %.2f\n", g.c_str(), peer.cpu / ours_export.cpu);
    }
    const Run ours_book = run_best({tool, "book", name, "-o", "ours" + g + ".bin"});
    print_run("book_" + g + "_kly", ours_book);
    if (!polyglot.empty()) {
      const Run peer = run_best({polyglot, "make-book", "-pgn", file, "-bin", "peer" + g + ".bin",
                                 "-min-game", "1"});
      print_run("book_" + g + "_polyglot", peer);
      std::printf("ratio book_%s: %.2f\n", g.c_str(), peer.cpu / ours_book.cpu);
      std::printf("ratio book_%s_memory: %.2f\n", g.c_str(),
                  static_cast<double>(ours_book.rss_kb) / static_cast<double>(peer.rss_kb));
    }
    std::fflush(stdout);
  }
  fs::current_path("/");
  if (!keep) fs::remove_all(folder);
  return 0;
}
