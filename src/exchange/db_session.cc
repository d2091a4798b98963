#include "exchange/db_session.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "exchange/copy_cleanup.h"
#include "movedb/clean_close.h"
#include "movedb/database_files.h"
#include "movedb/database_open.h"
#include "movedb/table_hold.h"

namespace kly::exchange {

void StderrMessages::show_error(const char* text) {
  std::string line = text;
  const char* prompt = ", press any key to continue";
  size_t at = line.find(prompt);
  if (at != std::string::npos) line.erase(at);
  std::fprintf(stderr, "kly-pgn: %s\n", line.c_str());
}

void StderrMessages::show_notice(const char* text) {
  if (context.empty()) {
    std::fprintf(stderr, "kly-pgn: %s\n", text);
  } else {
    std::fprintf(stderr, "kly-pgn: %s: %s\n", context.c_str(), text);
  }
}

namespace {

// A new notebook's tables are built, and a broken index rebuilt, under working names beside the
// notebook's files ("NOTES.DBF.tmp", "NOTES.NDX.new"); a failure there is told with the name of
// the notebook's file it was to become.
void name_notebook_files(engine::Engine& engine, const movedb::DatabasePaths& paths,
                         std::string& text) {
  for (const std::string* file :
       {&paths.moves, &paths.moves_index, &paths.notes, &paths.notes_index}) {
    for (const std::string& base : {engine.files().resolve(*file), *file}) {
      for (const char* suffix : {".tmp", ".new"}) {
        const std::string working = base + suffix;
        for (size_t at; (at = text.find(working)) != std::string::npos;)
          text.replace(at, working.size(), *file);
      }
    }
  }
}

}  // namespace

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
  const bool exists = movedb::moves_file_exists(db_.engine, db_.paths);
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
  // Another program's notebook: its one line, as the refusal it is.
  const std::string held = movedb::held_elsewhere_text(movedb::notebook_name(db_.paths));
  if (failure.message == held) {
    error = held;
    return false;
  }
  error = "cannot open database " + name + ": " + movedb::describe(failure);
  name_notebook_files(db_.engine, db_.paths, error);
  return false;
}

bool DbSession::exists(const std::string& name) {
  return movedb::moves_file_exists(db_.engine, movedb::database_paths(name));
}

bool DbSession::open_to_read(const std::string& name, std::string& error) {
  db_.paths = movedb::database_paths(name);
  db_.typed_name = name;
  if (!movedb::moves_file_exists(db_.engine, db_.paths)) {
    error = "no database " + name + " (" + db_.paths.moves + " not found)";
    return false;
  }
  // Anything but an open in place (held, to be mended, or failing there) goes through the copy,
  // which says what it finds.
  if (movedb::open_to_read(db_, game_, read_holds_, nullptr) == movedb::ReadOpen::kOpen) {
    in_place_ = true;
    return true;
  }
  return open_copy(name, error);
}

bool DbSession::open_copy(const std::string& name, std::string& error) {
  namespace fs = std::filesystem;
  const movedb::DatabasePaths paths = movedb::database_paths(name);
  if (!movedb::moves_file_exists(db_.engine, paths)) {
    error = "no database " + name + " (" + paths.moves + " not found)";
    return false;
  }
  // The copy holds what the other program has committed; what it still holds in memory is not
  // in the files yet.
  if (movedb::held_elsewhere(db_.engine.files(), paths.moves)) {
    messages_.show_notice((movedb::held_elsewhere_text(name) +
                           ": reading a copy of it, which may miss changes not yet committed")
                              .c_str());
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/kly-pgn-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) {
    error = "cannot make a folder for reading " + name + ": " + std::strerror(errno);
    return false;
  }
  copy_folder_ = folder;
  copy_guard_ = guard_copy_folder(folder);
  // A table and index pair the notebook's clean-close mark describes before and after the copy
  // is copied whole and consistent: its copy gets a mark of its own, so that opening the copy
  // trusts the index as opening the notebook would, instead of walking it.
  const std::pair<const std::string*, const std::string*> pairs[] = {
      {&paths.moves, &paths.moves_index}, {&paths.notes, &paths.notes_index}};
  bool clean[2];
  for (int i = 0; i < 2; ++i)
    clean[i] = movedb::clean_mark_matches(db_.engine, *pairs[i].first, *pairs[i].second);
  movedb::DatabasePaths copy;
  movedb::DbError failure;
  std::vector<std::string> cut;
  if (!movedb::guarded(
          db_, [&] { copy = movedb::copy_database_files(db_.engine, paths, folder, &cut); },
          &failure)) {
    error = "cannot read " + name + ": " + movedb::describe(failure);
    std::string ignored;
    close(ignored);
    return false;
  }
  for (const std::string& line : cut) messages_.show_notice(line.c_str());
  const std::pair<const std::string*, const std::string*> copies[] = {
      {&copy.moves, &copy.moves_index}, {&copy.notes, &copy.notes_index}};
  for (int i = 0; i < 2; ++i) {
    if (!clean[i] || !movedb::clean_mark_matches(db_.engine, *pairs[i].first, *pairs[i].second))
      continue;
    const std::string& table = *copies[i].first;
    const std::string& index = *copies[i].second;
    movedb::guarded(db_, [&] { movedb::clean_mark_write(db_.engine, table, index); }, nullptr);
  }
  // The copy is opened by the typed base name in the folder (files are found without regard
  // to case, as at the program's prompt).
  const std::string typed = fs::path(paths.moves).stem().string();
  // What opening mends in the copy (its journals replayed, an index rebuilt) is said as such:
  // the notebook itself stays as it is.
  messages_.context = "reading a copy of " + name + " (the notebook is left as it is)";
  const bool opened = open(folder + "/" + typed, false, error);
  messages_.context.clear();
  if (!opened) {
    // Messages name the copy's files: name the notebook's instead.
    for (size_t at; (at = error.find(folder + "/" + typed)) != std::string::npos;)
      error.replace(at, folder.size() + 1 + typed.size(), name);
    std::string lower = folder;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string dir = fs::path(paths.moves).parent_path().string();
    if (dir.empty()) dir = ".";
    for (const std::string& f : {folder, lower}) {
      for (size_t at; (at = error.find(f)) != std::string::npos;) error.replace(at, f.size(), dir);
    }
    std::string ignored;
    close(ignored);
    return false;
  }
  return true;
}

bool DbSession::open_games(bool create, std::string& error) {
  if (!create && !movedb::GamesFiles::exist(db_.engine, db_.paths)) return true;
  auto games = std::make_unique<movedb::GamesFiles>(db_.engine, messages_);
  movedb::DbError failure;
  if (!movedb::guarded(db_, [&] { games->open(db_.paths, create); }, &failure)) {
    error = "cannot open the games of " + db_.typed_name + ": " + movedb::describe(failure);
    return false;
  }
  games_ = std::move(games);
  return true;
}

bool DbSession::close(std::string& error) {
  // The games first: their rows were committed after the moves they hold.
  std::string games_error;
  if (games_) {
    movedb::DbError failure;
    if (!movedb::guarded(db_, [&] { games_->close(); }, &failure))
      games_error = "closing the games failed: " + movedb::describe(failure);
    games_.reset();
  }
  if (in_place_) {
    in_place_ = false;
    movedb::DbError failure;
    if (!movedb::close_read(db_, read_holds_, &failure)) {
      error = "closing the database failed: " + movedb::describe(failure);
      return false;
    }
    error = games_error;
    return games_error.empty();
  }
  if (!copy_folder_.empty() && db_.moves == nullptr && db_.notes == nullptr) {
    release_copy_folder(std::exchange(copy_guard_, -1));
    std::error_code ec;
    std::filesystem::remove_all(copy_folder_, ec);
    copy_folder_.clear();
  }
  if (db_.moves == nullptr && db_.notes == nullptr) {
    error = games_error;
    return games_error.empty();
  }
  movedb::DbError failure;
  const bool closed = movedb::close_database(db_, &failure);
  if (!copy_folder_.empty()) {
    release_copy_folder(std::exchange(copy_guard_, -1));
    std::error_code ec;
    std::filesystem::remove_all(copy_folder_, ec);
    copy_folder_.clear();
  }
  if (closed && games_error.empty()) return true;
  error = closed ? games_error : "closing the database failed: " + movedb::describe(failure);
  return false;
}

}  // namespace kly::exchange
