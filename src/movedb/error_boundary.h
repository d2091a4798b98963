// Where the layers above the move database meet engine errors. Engine errors travel as one
// exception from the engine up to the nearest boundary here, and go no further: `guarded` turns
// one into a DbError that a screen or a tool shows its own way, and `run_guarded_main` is the
// last one, a program's main, which prints "Error: ..." (and "Message: ...") and ends with 1.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kly::movedb {

class Database;

// An engine error or a database routine's own error: its code and the engine's message.
struct DbError {
  uint16_t code = 0;
  std::string message;  // empty when the error had none
};

// "<lead> <code> (<code's text>): <message>": with the lead "engine error" the form the tools
// show, with "Error" the cause line of the database prompt.
std::string describe(const DbError& error, const char* lead = "engine error");

// Runs work that calls the database routines under one error frame of db's engine. True when it
// finished; false with the error (when error is not null) when an engine error was raised in it.
bool guarded(Database& db, const std::function<void()>& work, DbError* error);

// A database routine's own error, raised like an engine error (codes 7000 and above).
[[noreturn]] void raise_db_error(uint16_t code, const char* message = nullptr);

// A program's outermost boundary: returns body's exit status, or 1 after printing the two lines
// of an error that nothing caught on standard output.
int run_guarded_main(const std::function<int()>& body);

}  // namespace kly::movedb
