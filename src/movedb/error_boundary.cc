#include "movedb/error_boundary.h"

#include "engine/error.h"
#include "movedb/database.h"

namespace kly::movedb {

std::string describe(const DbError& error, const char* lead) {
  std::string text = lead + (" " + std::to_string(error.code));
  const std::string what = engine::error_text(error.code);
  if (!what.empty()) text += " (" + what + ")";
  if (!error.message.empty()) text += ": " + error.message;
  return text;
}

bool guarded(Database& db, const std::function<void()>& work, DbError* error) {
  engine::ErrorFrame frame(db.engine, 0);
  if (frame.run(work) == 0) return true;
  if (error != nullptr) {
    error->code = frame.code();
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
