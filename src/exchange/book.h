// Opening books in the Polyglot format, which engines and chess programs read: entries of 16
// bytes (key, move, weight, learn; all big-endian) sorted by key. A notebook is written as a book
// by walking its stored moves from the starting position by the full rules: every position
// reached gets an entry per stored move the rules allow, weighted so that the first-stored move
// is highest. Result entries and refused moves are left out and counted. A book is read back
// into a notebook from the starting position (or a given one), best-weighted move first, so
// that its storage order follows the book.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "chess/full_rules.h"
#include "movedb/database.h"

namespace kly::exchange {

struct BookEntry {
  uint64_t key = 0;
  uint16_t move = 0;
  uint16_t weight = 0;
  uint32_t learn = 0;
};

inline constexpr size_t kBookEntrySize = 16;

struct BookStats {
  long positions = 0;     // positions with at least one entry
  long entries = 0;
  long results = 0;       // result entries left out
  long refused = 0;       // stored moves the full rules refuse, left out with what follows them
  long unreached = 0;     // stored moves no line from the starting position reaches
};

// The book of the notebook's moves, sorted by key (entries of one key by falling weight).
// Engine errors go to the caller's error frame.
std::vector<BookEntry> make_book(movedb::Database& db, BookStats& stats);

std::string book_bytes(const std::vector<BookEntry>& entries);
// False with the reason when the bytes are no book (a size that is not a multiple of 16).
// The entries come back sorted by key, each key's entries in the order of the file.
bool read_book(const std::string& bytes, std::vector<BookEntry>& entries, std::string& error);

struct BookImportStats {
  long positions = 0;   // positions whose moves were read
  long stored = 0;      // new rows
  long present = 0;     // moves already in the notebook
  long refused = 0;     // entries that are no legal move of their position
  long unreached = 0;   // entries of positions the walk from the start did not reach
};

// Stores the book's moves reachable from `start` in at most `depth` moves (-1: no limit). Every
// move is read as import reads a written move. False with the reason when the database fails.
bool import_book(movedb::Database& db, const std::vector<BookEntry>& book,
                 const chess::Position& start, int depth, BookImportStats& stats,
                 std::string& error);

}  // namespace kly::exchange
