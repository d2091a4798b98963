/*
 * Rebuilds a notebook's two indexes whole. compact runs movedb::compact_indexes inside
 * movedb::guarded so a database error becomes a message. run_compact opens the named notebook,
 * compacts it, closes it, and prints each index's shape only after both steps succeed.
 * compact_notebook serves a caller that already holds the session open.
 */
#include "app/pgn_compact.h"

#include <cstdio>

#include "exchange/db_session.h"
#include "movedb/error_boundary.h"
#include "movedb/index_compact.h"

namespace kly::app {

namespace {

// report is nullptr when the call comes from compact_notebook, which prints no shapes.
bool compact(exchange::DbSession& session, movedb::CompactReport* report, std::string& error) {
  movedb::DbError failure;
  if (movedb::guarded(session.db(), [&] { movedb::compact_indexes(session.db(), report); },
                      &failure))
    return true;
  error = "cannot compact the indexes of " + session.db().typed_name + ": " +
          movedb::describe(failure);
  return false;
}

void print_shapes(const std::string& index, const movedb::IndexShape& before,
                  const movedb::IndexShape& after) {
  std::printf("%s: %s; built whole: %s\n", index.c_str(), movedb::describe_shape(before).c_str(),
              movedb::describe_shape(after).c_str());
}

}  // namespace

bool notebook_without_moves(exchange::DbSession& session) {
  return movedb::holds_no_moves(session.db());
}

bool compact_notebook(exchange::DbSession& session, std::string& error) {
  return compact(session, nullptr, error);
}

int run_compact(engine::Engine& engine, const std::vector<std::string>& operands) {
  if (operands.size() != 1) {
    std::fprintf(stderr, "kly-pgn: compact: %s\n(kly-pgn --help shows the usage)\n",
                 operands.empty() ? "NAME missing" : ("unexpected argument " + operands[1]).c_str());
    return 2;
  }
  const std::string& name = operands[0];
  exchange::DbSession session(engine);
  std::string error;
  if (!session.open(name, false, error)) {
    std::fprintf(stderr, "kly-pgn: %s\n", error.c_str());
    return 1;
  }
  movedb::CompactReport report;
  const bool done = compact(session, &report, error);
  std::string close_error;
  const bool closed = session.close(close_error);
  // The close runs even after a failed compact. The compact error is the one reported when both
  // fail.
  if (!done || !closed) {
    std::fprintf(stderr, "kly-pgn: %s\n", (done ? close_error : error).c_str());
    return 1;
  }
  // The shapes recorded in report are printed under each index file's path.
  const movedb::DatabasePaths& paths = session.db().paths;
  print_shapes(paths.moves_index, report.moves_before, report.moves_after);
  print_shapes(paths.notes_index, report.notes_before, report.notes_after);
  return 0;
}

}  // namespace kly::app
