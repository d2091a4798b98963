#include "pgn/db_session.h"

#include <cstdio>
#include <cstring>

#include "movedb/database_files.h"
#include "movedb/database_open.h"

namespace kly::pgn {

void StderrMessages::show_error(const char* text) {
  std::string line = text;
  const char* prompt = ", press any key to continue";
  size_t at = line.find(prompt);
  if (at != std::string::npos) line.erase(at);
  std::fprintf(stderr, "kly-pgn: %s\n", line.c_str());
}

DbSession::DbSession(engine::Engine& engine)
    : db_(engine, messages_),
      move_list_(new chess::MoveRecord[chess::kMoveListSize]),
      alternates_(new chess::MoveRecord[chess::kAlternatesSize]) {
  for (int i = 0; i < chess::kMoveListSize; ++i) chess::clear_record(move_list_[i]);
  for (int i = 0; i < chess::kAlternatesSize; ++i) chess::clear_record(alternates_[i]);
  game_.moves = move_list_.get();
  game_.alternates = alternates_.get();
}

DbSession::~DbSession() {
  std::string ignored;
  close(ignored);
}

bool DbSession::open(const std::string& name, bool create, std::string& error) {
  db_.paths = movedb::database_paths(name);
  db_.typed_name = name;
  const bool exists = movedb::moves_file_exists(db_.paths);
  if (!exists && !create) {
    error = "no database " + name + " (" + db_.paths.moves + " not found)";
    return false;
  }
  movedb::DbError failure;
  switch (movedb::open_database(db_, game_, !exists, &failure)) {
    case movedb::OpenResult::kOpen:
      return true;
    case movedb::OpenResult::kNotMade:
      error = "cannot open database " + name + ": its header rows cannot be written";
      return false;
    case movedb::OpenResult::kFailed:
      break;
  }
  error = "cannot open database " + name + ": " + movedb::describe(failure);
  return false;
}

bool DbSession::close(std::string& error) {
  movedb::DbError failure;
  if (movedb::close_database(db_, &failure)) return true;
  error = "closing the database failed: " + movedb::describe(failure);
  return false;
}

}  // namespace kly::pgn
