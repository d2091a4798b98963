/*
 * Opens, copies and closes a move database for the command-line tool, running each engine call
 * inside an ErrorFrame so that a raised engine error comes back as a code, which engine_error_text
 * turns into a message. The constructor gives the game record its own cleared move and alternate
 * arrays before any open. open either makes a new database or opens its moves and notes files,
 * then loads the header rows. open_copy copies the files into a new temporary folder, opens that
 * copy, and rewrites any error text to name the notebook instead. close runs from the destructor
 * and after the failures that may have left files open, and it removes the temporary folder once
 * nothing is open.
 */
#include "pgn/db_session.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/error.h"
#include "engine/ndx_position.h"
#include "movedb/database_files.h"
#include "platform/dos_files.h"

namespace kly::pgn {

// Everything from the prompt on is cut, because nothing here waits for a key; a text without the
// prompt is printed whole.
void StderrMessages::show_error(const char* text) {
  std::string line = text;
  const char* prompt = ", press any key to continue";
  size_t at = line.find(prompt);
  if (at != std::string::npos) line.erase(at);
  std::fprintf(stderr, "kly-pgn: %s\n", line.c_str());
}

void StderrMessages::show_notice(const char* text) { std::fprintf(stderr, "kly-pgn: %s\n", text); }

// For code 5, a known text T and message m, the result is "engine error 5 (T): m"; an empty text
// or message leaves out its part.
std::string engine_error_text(int code, const char* message) {
  std::string text = "engine error " + std::to_string(code);
  const char* what = engine::error_text(static_cast<uint16_t>(code));
  if (what != nullptr && *what) text += std::string(" (") + what + ")";
  if (message != nullptr && *message) text += std::string(": ") + message;
  return text;
}

// The game record points into arrays the session owns, so they stay valid for as long as the
// session does; every record is cleared first.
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
  // A destructor cannot report, so a close error is dropped here.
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
  // A nonzero result from MAKEDB means the header rows could not be written, and the header
  // loading below is skipped.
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
  // Failure can come from an engine error or from MAKEDB, and each gives its own message; close
  // then shuts whatever was opened.
  if (code == 0 && made == 0) return true;
  error =
      "cannot open database " + name + ": " +
      (code != 0 ? engine_error_text(code, frame.message()) : "its header rows cannot be written");
  std::string ignored;
  close(ignored);
  return false;
}

bool DbSession::exists(const std::string& name) {
  return movedb::moves_file_exists(movedb::database_paths(name));
}

// The notebook is read from a private copy, so its own files are never opened.
bool DbSession::open_copy(const std::string& name, std::string& error) {
  namespace fs = std::filesystem;
  const movedb::DatabasePaths paths = movedb::database_paths(name);
  if (!movedb::moves_file_exists(paths)) {
    error = "no database " + name + " (" + paths.moves + " not found)";
    return false;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/kly-pgn-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so the folder name is filled in through the string's
  // buffer.
  if (mkdtemp(folder.data()) == nullptr) {
    error = "cannot make a folder for reading " + name + ": " + std::strerror(errno);
    return false;
  }
  copy_folder_ = folder;
  for (const std::string* p :
       {&paths.moves, &paths.moves_index, &paths.notes, &paths.notes_index}) {
    const std::string real = platform::dos_resolve(*p);
    if (!platform::dos_find_file(*p)) continue;  // opening reports what is missing
    std::error_code ec;
    const fs::path to = fs::path(folder) / fs::path(real).filename();
    fs::copy_file(real, to, fs::copy_options::overwrite_existing, ec);
    // Owner read and write are added so the copy can be opened and later removed even when the
    // original is read-only.
    if (!ec)
      fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                      ec);
    if (ec) {
      error = "cannot read " + real + ": " + ec.message();
      std::string ignored;
      close(ignored);
      return false;
    }
  }
  // The copy is opened by the typed base name in the folder (files are found without regard
  // to case, as at the program's prompt).
  const std::string typed = fs::path(paths.moves).stem().string();
  // The error text names the copy's path; each mention of folder/typed is replaced with the name
  // the user gave.
  if (!open(folder + "/" + typed, false, error)) {
    // Messages name the copy's files: name the notebook's instead.
    for (size_t at; (at = error.find(folder + "/" + typed)) != std::string::npos;)
      error.replace(at, folder.size() + 1 + typed.size(), name);
    // Any other mention of the folder, as written or in lower case, becomes the notebook's
    // directory, or "." when the name has none.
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

bool DbSession::close(std::string& error) {
  // A copy folder with nothing open is left after a failed open_copy, and it is removed here.
  if (!copy_folder_.empty() && db_.moves == nullptr && db_.notes == nullptr) {
    std::error_code ec;
    std::filesystem::remove_all(copy_folder_, ec);
    copy_folder_.clear();
  }
  if (db_.moves == nullptr && db_.notes == nullptr) return true;
  engine::ErrorFrame frame(0);
  int code = frame.run([&] { movedb::CLOSEDB(db_); });
  // The handles are cleared even when CLOSEDB raised an error, so a later close, such as the
  // destructor's, does not try again.
  db_.moves = nullptr;
  db_.notes = nullptr;
  if (!copy_folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(copy_folder_, ec);
    copy_folder_.clear();
  }
  if (code == 0) return true;
  error = "closing the database failed: " + engine_error_text(code, frame.message());
  return false;
}

}  // namespace kly::pgn
