// kly-pgn compact: a notebook's two index files built again whole, their pages full, where keys
// added one at a time leave them about half full and the trees deeper (movedb/index_compact.h).
// Also what an import into a new or empty notebook does at its end.
#pragma once

#include <string>
#include <vector>

namespace kly::engine {
class Engine;
}
namespace kly::exchange {
class DbSession;
}

namespace kly::app {

// kly-pgn compact NAME: prints each index's shape before and after on standard output; exit
// status 0 done, 1 a database problem (another program holding the notebook: its one line),
// 2 bad usage.
int run_compact(engine::Engine& engine, const std::vector<std::string>& operands);

// Whether the open notebook holds no moves yet (its two header rows only): an import into it
// then builds its indexes whole at the end.
bool notebook_without_moves(exchange::DbSession& session);

// Builds the open notebook's indexes again whole; false with the reason in error.
bool compact_notebook(exchange::DbSession& session, std::string& error);

}  // namespace kly::app
