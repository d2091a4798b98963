// The kly-pgn commands that serve other chess programs: lookup (a position's stored moves and
// the lines that reach it), book (the notebook as a Polyglot opening book) and import-book (a
// book's moves into a notebook). Each takes the arguments after its name and returns the exit
// status: 0 done, 1 nothing stored for the position or a database or file problem, 2 bad usage.
#pragma once

#include <string>
#include <vector>

namespace kly::pgn {

int run_lookup(const std::vector<std::string>& args);
int run_book(const std::vector<std::string>& args);
int run_import_book(const std::vector<std::string>& args);

inline constexpr const char* kBookUsage =
    "       kly-pgn lookup NAME (--fen FEN | --moves \"e4 e5 Nf3\" | --descriptive \"P-K4 P-K4 "
    "N-KB3\") [--json] [--lines N]\n"
    "       kly-pgn book NAME -o FILE.bin\n"
    "       kly-pgn import-book NAME FILE.bin [--depth N] [--fen FEN]\n";

}  // namespace kly::pgn
