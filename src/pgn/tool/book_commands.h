// The kly-pgn commands that serve other chess programs: lookup (a position's stored moves and
// the lines that reach it), book (the notebook as a Polyglot opening book) and import-book (a
// book's moves into a notebook). Each takes the arguments after its name and returns the exit
// status: 0 done, 1 nothing stored for the position or a database or file problem, 2 bad usage.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kly::pgn {

// Operands and the options given ("" for a switch), as the tool's argument parser splits them.
using ToolOptions = std::map<std::string, std::string>;

int run_lookup(const std::vector<std::string>& operands, const ToolOptions& options);
int run_book(const std::vector<std::string>& operands, const ToolOptions& options);
int run_import_book(const std::vector<std::string>& operands, const ToolOptions& options);

}  // namespace kly::pgn
