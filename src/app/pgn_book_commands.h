// The kly-pgn commands that serve other chess programs: lookup (a position's stored moves and
// the lines that reach it), book (the notebook as a Polyglot opening book) and import-book (a
// book's moves into a notebook). Each takes the arguments after its name and returns the exit
// status: 0 done, 1 nothing stored for the position or a database or file problem, 2 bad usage.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kly::engine {
class Engine;
}

namespace kly::app {

// Operands and the options given ("" for a switch), as the tool's argument parser splits them.
using ToolOptions = std::map<std::string, std::string>;

int run_lookup(engine::Engine& engine, const std::vector<std::string>& operands,
               const ToolOptions& options);
int run_book(engine::Engine& engine, const std::vector<std::string>& operands,
             const ToolOptions& options);
int run_import_book(engine::Engine& engine, const std::vector<std::string>& operands,
                    const ToolOptions& options);

}  // namespace kly::app
