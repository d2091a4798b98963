#include "pgn/db_session.h"

#include <cstdio>
#include <cstring>

#include "engine/error.h"
#include "engine/ndx_position.h"
#include "movedb/database_files.h"

namespace kly::pgn {

void StderrMessages::show_error(const char* text) {
  std::string line = text;
  const char* prompt = ", press any key to continue";
  size_t at = line.find(prompt);
  if (at != std::string::npos) line.erase(at);
  std::fprintf(stderr, "kly-pgn: %s\n", line.c_str());
}

void StderrMessages::show_notice(const char* text) { std::fprintf(stderr, "kly-pgn: %s\n", text); }

std::string engine_error_text(int code, const char* message) {
  std::string text = "engine error " + std::to_string(code);
  const char* what = engine::error_text(static_cast<uint16_t>(code));
  if (what != nullptr && *what) text += std::string(" (") + what + ")";
  if (message != nullptr && *message) text += std::string(": ") + message;
  return text;
}

DbSession::DbSession()
    : db_(messages_),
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
  engine::dbf_set_exact(false);
  db_.paths = movedb::database_paths(name);
  db_.typed_name = name;
  const bool exists = movedb::moves_file_exists(db_.paths);
  if (!exists && !create) {
    error = "no database " + name + " (" + db_.paths.moves + " not found)";
    return false;
  }
  int made = 0;
  engine::ErrorFrame frame(0);
  int code = frame.run([&] {
    if (!exists) {
      made = movedb::MAKEDB(db_, game_);
    } else {
      movedb::OPENMOVES(db_);
      movedb::OPENNOTES(db_);
    }
    if (made == 0) {
      movedb::CLEARSTORED(game_);
      movedb::LOADHEADERS(db_, game_);
    }
  });
  if (code == 0 && made == 0) return true;
  error = "cannot open database " + name + ": " +
          (code != 0 ? engine_error_text(code, frame.message()) : "its header rows cannot be written");
  std::string ignored;
  close(ignored);
  return false;
}

bool DbSession::close(std::string& error) {
  if (db_.moves == nullptr && db_.notes == nullptr) return true;
  engine::ErrorFrame frame(0);
  int code = frame.run([&] { movedb::CLOSEDB(db_); });
  db_.moves = nullptr;
  db_.notes = nullptr;
  if (code == 0) return true;
  error = "closing the database failed: " + engine_error_text(code, frame.message());
  return false;
}

}  // namespace kly::pgn
