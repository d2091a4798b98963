/*
 * Writes a notebook's stored moves as a Polyglot book and reads a book back into a notebook.
 * make_book walks positions breadth-first from the starting position and turns each position's
 * legal stored moves into weighted entries. book_bytes and read_book convert between entries and
 * the 16-byte big-endian layout; read_book sorts by key so that import_book can find a position's
 * entries with equal_range. import_book walks the book breadth-first from a given position and
 * stores each decoded move inside one guarded batch, using the same reader as for a written move.
 */
#include "exchange/book.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <unordered_set>

#include "chess/polyglot_keys.h"
#include "exchange/db_session.h"
#include "movedb/batch.h"
#include "movedb/error_boundary.h"
#include "movedb/moves_store.h"
#include "movedb/row_access.h"
#include "movedb/stored_positions.h"
#include "notation/workspace.h"
#include "pgn/move_reader.h"
#include "pgn/move_writer.h"
#include "pgn/pgn_reader.h"
#include "chess/polyglot_keys.h"
#include "movedb/stored_positions.h"

namespace kly::exchange {

using movedb::MoveOrder;
using pgn::PgnMove;
using pgn::ReadPoint;
using chess::Move;
using chess::Position;
using movedb::StoredRow;
using movedb::every_row;
using chess::is_legal;
using movedb::is_result_row;
using pgn::next_point;
using chess::play;
using chess::polyglot_decode;
using chess::polyglot_key;
using chess::polyglot_move;
using movedb::position_key;
using movedb::position_rows;
using pgn::read_move;
using chess::san_text;
using pgn::split_move_marks;
using pgn::start_point;
using chess::start_position;
using pgn::std_move_of;

namespace {


// Appends the low `bytes` bytes of value, most significant first: value 0x0102 with bytes 2
// appends 0x01, then 0x02.
void put_be(std::string& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads `bytes` bytes starting at `at` as one big-endian number; the caller keeps at + bytes
// within the string.
uint64_t get_be(const std::string& in, size_t at, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | static_cast<unsigned char>(in[at + static_cast<size_t>(i)]);
  return value;
}

// Compares keys alone, so a stable sort keeps each key's entries in the order they already had.
bool by_key(const BookEntry& a, const BookEntry& b) { return a.key < b.key; }

struct StoreFailure {
  std::string message;
};

}  // namespace

std::vector<BookEntry> make_book(movedb::Database& db, BookStats& stats) {
  std::vector<BookEntry> entries;
  std::unordered_set<uint64_t> expanded;
  // The rows met, one bit a record (a record is one row, whichever position reaches it).
  const uint32_t records = movedb::moves_record_count(db);
  // Indexed by record number, with slot 0 unused. A row whose record lies past the count is never
  // marked and never counted.
  std::vector<bool> seen_rows(static_cast<size_t>(records) + 1);
  long rows_seen = 0;
  std::deque<chess::Position> queue{chess::start_position()};
  // A key goes into expanded when its position is queued, so each position's rows are read at most
  // once, however many lines reach it.
  expanded.insert(chess::polyglot_key(queue.front()));
  while (!queue.empty()) {
    const chess::Position pos = queue.front();
    queue.pop_front();
    std::vector<chess::Move> moves;
    for (const movedb::StoredRow& row : movedb::position_rows(
             db, movedb::position_key(pos.board, pos.side), movedb::MoveOrder::kStored)) {
      // Results and refusals are counted only when their row is met for the first time.
      const bool first = row.record < seen_rows.size() && !seen_rows[row.record];
      if (first) {
        seen_rows[row.record] = true;
        ++rows_seen;
      }
      if (movedb::is_result_row(row.rec)) {
        if (first) ++stats.results;
        continue;
      }
      const chess::Move m = std_move_of(row.rec);
      if (!chess::is_legal(pos, m)) {
        if (first) ++stats.refused;
        continue;
      }
      moves.push_back(m);
    }
    // A position whose rows are all results or refused moves gets no entry and is not counted in
    // positions.
    if (moves.empty()) continue;
    ++stats.positions;
    const uint64_t key = chess::polyglot_key(pos);
    // Weights fall from n for the first-stored move down to 1: three moves get 3, 2 and 1. Moves
    // past the 65535th get weight 1, so every weight fits in 16 bits.
    const size_t n = std::min<size_t>(moves.size(), 0xFFFF);
    for (size_t i = 0; i < moves.size(); ++i) {
      const size_t weight = i < n ? n - i : 1;
      entries.push_back(BookEntry{key, chess::polyglot_move(moves[i]), static_cast<uint16_t>(weight), 0});
      chess::Position next = pos;
      chess::play(next, moves[i]);
      // Every legal move gets its entry, but only a position met for the first time is queued.
      if (expanded.insert(chess::polyglot_key(next)).second) queue.push_back(next);
    }
  }
  stats.entries = static_cast<long>(entries.size());
  // The live rows counted record by record (header and free rows begin with no position).
  long live = 0;
  for (uint32_t n = 1; n <= records; ++n)
    if (!movedb::record_position(db, n).empty()) ++live;
  // Live records that the walk never met; rows_seen also counts result rows and refused rows.
  stats.unreached = live - rows_seen;
  // The sort is stable, so the entries of one key keep the falling weights they were pushed with.
  std::stable_sort(entries.begin(), entries.end(), by_key);
  return entries;
}

std::string book_bytes(const std::vector<BookEntry>& entries) {
  std::string out;
  out.reserve(entries.size() * kBookEntrySize);
  for (const BookEntry& e : entries) {
    put_be(out, e.key, 8);
    put_be(out, e.move, 2);
    put_be(out, e.weight, 2);
    put_be(out, e.learn, 4);
  }
  return out;
}

bool read_book(const std::string& bytes, std::vector<BookEntry>& entries, std::string& error) {
  // Each entry takes kBookEntrySize bytes: 40 bytes fail this check, while 32 bytes give two
  // entries.
  if (bytes.size() % kBookEntrySize != 0) {
    error = "not a Polyglot book: its size (" + std::to_string(bytes.size()) +
            " bytes) is not a multiple of 16";
    return false;
  }
  entries.clear();
  for (size_t at = 0; at < bytes.size(); at += kBookEntrySize) {
    BookEntry e;
    e.key = get_be(bytes, at, 8);
    e.move = static_cast<uint16_t>(get_be(bytes, at + 8, 2));
    e.weight = static_cast<uint16_t>(get_be(bytes, at + 10, 2));
    e.learn = static_cast<uint32_t>(get_be(bytes, at + 12, 4));
    entries.push_back(e);
  }
  // Sorted so that import_book's equal_range works; a stable sort keeps file order within a key.
  std::stable_sort(entries.begin(), entries.end(), by_key);
  return true;
}

bool import_book(movedb::Database& db, const std::vector<BookEntry>& book, const chess::Position& start,
                 int depth, BookImportStats& stats, std::string& error) {
  struct Node {
    ReadPoint at;
    int ply;
  };
  ReadPoint first = start_point();
  first.pos = start;
  std::deque<Node> queue{{first, 0}};
  std::unordered_set<uint64_t> expanded{chess::polyglot_key(start)};
  notation::Workspace ws;
  std::string failure;
  movedb::DbError db_error;
  // Each visited position adds its entry count once, because expanded never lets a position be
  // visited twice. Whatever the book holds beyond this becomes unreached.
  std::ptrdiff_t reached = 0;  // entries of the positions visited
  movedb::Batch batch(db);
  const bool ok = movedb::guarded(
      db,
      [&] {
        try {
          // With depth 0 the loop never runs, so nothing is stored.
          while (!queue.empty() && depth != 0) {
            const Node node = queue.front();
            queue.pop_front();
            const chess::Position& pos = node.at.pos;
            BookEntry probe;
            probe.key = chess::polyglot_key(pos);
            auto [lo, hi] = std::equal_range(book.begin(), book.end(), probe, by_key);
            // A position with no entries is not counted, and its line ends here.
            if (lo == hi) continue;
            ++stats.positions;
            reached += hi - lo;
            std::vector<BookEntry> here(lo, hi);
            // Highest weight first, so that the storage order follows the book; equal weights keep
            // their file order.
            std::stable_sort(here.begin(), here.end(), [](const BookEntry& a, const BookEntry& b) {
              return a.weight > b.weight;
            });
            for (const BookEntry& e : here) {
              chess::Move m;
              if (!chess::polyglot_decode(pos, e.move, m)) {
                ++stats.refused;
                continue;
              }
              PgnMove written;
              // The move passes through SAN text and read_move, so it is checked and recorded as
              // an imported written move would be.
              split_move_marks(chess::san_text(pos, m), written);
              chess::MoveRecord rec;
              chess::Move read;
              std::string why;
              if (!read_move(node.at, ws, written, rec, read, why)) {
                ++stats.refused;
                continue;
              }
              char key[70];
              movedb::move_key(rec, key);
              // A move the notebook already holds is counted as present, and its line is still
              // followed.
              if (movedb::SEEKMOVE(db, key) != 0) {
                ++stats.present;
              } else {
                if (movedb::ADDAMOVE(db, rec) != 0)
                  throw StoreFailure{"a move could not be stored"};
                ++stats.stored;
              }
              // With depth 1, the start's moves are stored at ply 0, and since 0 + 1 >= 1 none of
              // the positions they lead to is queued.
              if (depth >= 0 && node.ply + 1 >= depth) continue;
              Node next{next_point(node.at, rec, read), node.ply + 1};
              if (expanded.insert(chess::polyglot_key(next.at.pos)).second) queue.push_back(next);
            }
          }
        } catch (const StoreFailure& f) {
          // The failure is caught inside the guarded function, so the batch below is still
          // committed with the moves stored before it.
          failure = f.message;
        }
        batch.commit(movedb::kCommitMoves);
      },
      &db_error);
  // When guarded reports a database error, its description replaces any store-failure message.
  if (!ok) failure = movedb::describe(db_error);
  if (!failure.empty()) {
    error = failure;
    return false;
  }
  stats.unreached = static_cast<long>(book.size()) - static_cast<long>(reached);
  return true;
}

}  // namespace kly::exchange
