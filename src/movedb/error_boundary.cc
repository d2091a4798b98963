/*
 * Gives engine errors their words and stops them at boundaries. guarded runs work under one engine
 * error frame and copies the failing code and message into a DbError, describe turns that record
 * into one line, and run_guarded_main catches an engine exception that reached a program's main.
 * Codes 7000 to 7003 get the database's own words; every other code takes the engine's text.
 */
#include "movedb/error_boundary.h"

#include "engine/error.h"
#include "movedb/database.h"
#include "movedb/database_files.h"

namespace kly::movedb {

namespace {

// The database's own errors that have words; the engine's text for every other code.
std::string text_of(uint16_t code) {
  switch (code) {
    case kErrNoWhiteHeader: return "no header row for White";
    case kErrReadWhiteHeader: return "header row for White unreadable";
    case kErrNoBlackHeader: return "no header row for Black";
    case kErrReadBlackHeader: return "header row for Black unreadable";
    default: return engine::error_text(code);
  }
}

}  // namespace

std::string describe(const DbError& error, const char* lead) {
  // With lead "Error", code 7002 and message "x" this builds "Error 7002 (no header row for
  // Black): x".
  std::string text = lead + (" " + std::to_string(error.code));
  const std::string what = text_of(error.code);
  // When text_of gives an empty text, the parentheses are left out.
  if (!what.empty()) text += " (" + what + ")";
  if (!error.message.empty()) text += ": " + error.message;
  return text;
}

bool guarded(Database& db, const std::function<void()>& work, DbError* error) {
  engine::ErrorFrame frame(db.engine, 0);
  if (frame.run(work) == 0) return true;
  if (error != nullptr) {
    error->code = frame.code();
    // A null message is stored as an empty string.
    error->message = frame.message() != nullptr ? frame.message() : "";
  }
  return false;
}

void raise_db_error(uint16_t code, const char* message) { engine::raise(code, message); }

int run_guarded_main(const std::function<int()>& body) {
  try {
    return body();
  } catch (const engine::EngineError& e) {
    return engine::report_uncaught(e);
  }
}

}  // namespace kly::movedb
