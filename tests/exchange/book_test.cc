// Opening books: a book written from a repertoire and read back by a reader written here against
// the published format (and by Debian's polyglot when it is installed), and import-book
// rebuilding the notebook from it. The keys and move codes are tested with the chess rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "chess/fen.h"
#include "chess/polyglot_keys.h"
#include "engine/error.h"
#include "chess/fen.h"
#include "chess/polyglot_keys.h"
#include "exchange/book.h"
#include "exchange/notebook_fixture.h"
#include "movedb/stored_positions.h"
#include "pgn/move_writer.h"
#include "support/temp_cwd.h"

namespace kly::exchange {
namespace {

using namespace pgn;

// The reader of the tests: entries as the published format lays them out, moves as
// "from to promotion" texts.
struct ReadEntry {
  uint64_t key;
  std::string move;
  unsigned weight;
};

std::string square_text(int file, int row) {
  return std::string(1, static_cast<char>('a' + file)) + static_cast<char>('1' + row);
}

std::vector<ReadEntry> read_entries(const std::string& bytes) {
  std::vector<ReadEntry> out;
  EXPECT_EQ(bytes.size() % 16, 0u);
  for (size_t at = 0; at + 16 <= bytes.size(); at += 16) {
    auto byte = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[at + i])); };
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i) key = key << 8 | byte(i);
    const unsigned move = byte(8) << 8 | byte(9);
    const unsigned weight = byte(10) << 8 | byte(11);
    EXPECT_EQ(byte(12) | byte(13) | byte(14) | byte(15), 0u);
    std::string text = square_text((move >> 6) & 7, (move >> 9) & 7) + square_text(move & 7, (move >> 3) & 7);
    if ((move >> 12) & 7) text += " nbrq"[(move >> 12) & 7];
    out.push_back(ReadEntry{key, text, weight});
  }
  return out;
}

// The notebook's stored moves of a position in storage order as "from to promotion" texts,
// result entries and the moves the full rules refuse left out.
std::vector<std::string> stored_moves(movedb::Database& db, const chess::Position& pos) {
  std::vector<std::string> out;
  for (const movedb::StoredRow& row : movedb::position_rows(
           db, movedb::position_key(pos.board, pos.side), movedb::MoveOrder::kStored)) {
    if (movedb::is_result_row(row.rec) || !chess::is_legal(pos, std_move_of(row.rec))) continue;
    std::string text = square_text(chess::file_of(row.rec.src) - 1, chess::rank_of(row.rec.src) - 1) +
                       square_text(chess::file_of(row.rec.dst) - 1, chess::rank_of(row.rec.dst) - 1);
    if (uint8_t piece = chess::promotion_piece(row.rec.flags)) text += static_cast<char>(chess::PIECECHR(piece) | 0x20);
    out.push_back(text);
  }
  return out;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every position of the repertoire's lines, by the full rules.
std::vector<chess::Position> repertoire_positions() {
  std::vector<chess::Position> out;
  for (const char* line : {"e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O", "e4 c5 Nf3 d6 d4", "e4 e5 Nf3 Nf6 Nxe5",
                           "Nf3 e5 e4 Nc6 d4", "h4 g5 hxg5 h5 gxh6 Nf6 h7 Rg8 hxg8=N", "e4 f6 Qh5"}) {
    std::istringstream in(line);
    std::string played;
    out.push_back(chess::start_position());
    for (std::string m; in >> m;) {
      played += " " + m;
      out.push_back(testing::play_line(played).pos);
    }
  }
  return out;
}

class Book : public ::testing::Test {
 protected:
  // The repertoire, a move the full rules refuse (Black leaves his king in check) and a note.
  void fill(testing::TestNotebook& nb) {
    nb.import(testing::kRepertoire);
    nb.import("1. e4 f6 2. Qh5+ *");
    nb.store_typed("e4 f6 Qh5", "P-QR3");
  }
  test::TempCwd cwd_;
};

TEST_F(Book, ReadBackWithTheMovesOfEachPositionInStorageOrder) {
  testing::TestNotebook nb("REP");
  fill(nb);
  BookStats stats;
  std::vector<BookEntry> entries = make_book(nb.db(), stats);
  EXPECT_EQ(stats.results, 1);
  EXPECT_EQ(stats.refused, 1);
  EXPECT_EQ(stats.unreached, 0);
  const std::string bytes = book_bytes(entries);
  ASSERT_EQ(bytes.size(), entries.size() * 16);
  std::vector<ReadEntry> read = read_entries(bytes);
  for (size_t i = 1; i < read.size(); ++i) EXPECT_LE(read[i - 1].key, read[i].key) << i;
  std::map<uint64_t, std::vector<ReadEntry>> by_key;
  for (const ReadEntry& e : read) by_key[e.key].push_back(e);
  EXPECT_EQ(static_cast<long>(by_key.size()), stats.positions);
  for (const chess::Position& pos : repertoire_positions()) {
    SCOPED_TRACE(chess::fen_text(pos, 1));
    const std::vector<std::string> want = stored_moves(nb.db(), pos);
    std::vector<ReadEntry> got = by_key[chess::polyglot_key(pos)];
    std::stable_sort(got.begin(), got.end(), [](const ReadEntry& a, const ReadEntry& b) { return a.weight > b.weight; });
    std::vector<std::string> moves;
    for (size_t i = 0; i < got.size(); ++i) {
      moves.push_back(got[i].move);
      if (i > 0) {
        EXPECT_LT(got[i].weight, got[i - 1].weight);
      }
      EXPECT_GT(got[i].weight, 0u);
    }
    EXPECT_EQ(moves, want);
  }
  // The start: 1. e4 stored first, then 1. Nf3, then 1. h4.
  const std::vector<ReadEntry>& start = by_key[0x463b96181691fc9cULL];
  ASSERT_EQ(start.size(), 3u);
  EXPECT_EQ(start[0].move + start[1].move + start[2].move, "e2e4g1f3h2h4");
}

TEST_F(Book, DebianPolyglotDumpsTheLines) {
  const char* polyglot = "/usr/games/polyglot";
  if (!std::filesystem::exists(polyglot)) GTEST_SKIP() << "Debian's polyglot is not installed";
  testing::TestNotebook nb("REP");
  nb.import("1. e4 e5 (1... c5 2. Nf3) 2. Nf3 Nc6 3. Bb5 *\n\n1. d4 d5 2. c4 *");
  BookStats stats;
  std::ofstream("rep.bin", std::ios::binary) << book_bytes(make_book(nb.db(), stats));
  const std::string command = std::string(polyglot) + " dump-book -bin rep.bin -color white -out white.txt >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string dump = file_text("white.txt");
  // Its own keys and move reading find every line; the weights give 1. e4 two thirds.
  for (const char* line : {"1. e4{67%} e5 2. Nf3{100%} Nc6 3. Bb5{100%}", "1. e4{67%} c5 2. Nf3{100%}",
                           "1. d4{33%} d5 2. c4{100%}"})
    EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
}

TEST_F(Book, ImportBookRebuildsTheSameMovesInTheSameOrder) {
  std::vector<BookEntry> book;
  std::vector<std::string> want;
  {
    testing::TestNotebook nb("REP");
    fill(nb);
    BookStats stats;
    std::string error;
    ASSERT_TRUE(read_book(book_bytes(make_book(nb.db(), stats)), book, error)) << error;
    for (const chess::Position& pos : repertoire_positions())
      for (const std::string& m : stored_moves(nb.db(), pos)) want.push_back(chess::fen_text(pos, 1) + " " + m);
  }
  testing::TestNotebook copy("COPY");
  BookImportStats stats;
  std::string error;
  ASSERT_TRUE(import_book(copy.db(), book, chess::start_position(), -1, stats, error)) << error;
  EXPECT_EQ(stats.refused, 0);
  EXPECT_EQ(stats.present, 0);
  EXPECT_EQ(stats.unreached, 0);
  EXPECT_EQ(stats.stored, static_cast<long>(book.size()));
  std::vector<std::string> got;
  for (const chess::Position& pos : repertoire_positions())
    for (const std::string& m : stored_moves(copy.db(), pos)) got.push_back(chess::fen_text(pos, 1) + " " + m);
  EXPECT_EQ(got, want);
  // The rows read as typed moves do: both notations, piece letters, flags.
  const std::vector<std::string> rows = testing::dump_moves(copy.db());
  EXPECT_NE(std::find_if(rows.begin(), rows.end(),
                         [](const std::string& r) { return r.find("|PxR       |hxg8  |00200|") != std::string::npos; }),
            rows.end());

  // Again: everything is present; a limit of one move stores only the first moves.
  BookImportStats again;
  ASSERT_TRUE(import_book(copy.db(), book, chess::start_position(), -1, again, error)) << error;
  EXPECT_EQ(again.stored, 0);
  EXPECT_EQ(again.present, stats.stored);
  testing::TestNotebook shallow("SHALLOW");
  BookImportStats one;
  ASSERT_TRUE(import_book(shallow.db(), book, chess::start_position(), 1, one, error)) << error;
  EXPECT_EQ(one.stored, 3);
  EXPECT_EQ(one.positions, 1);
  EXPECT_EQ(one.unreached, static_cast<long>(book.size()) - 3);  // beyond the first move
  // From a given position: the moves after 1. e4.
  testing::TestNotebook from("FROM");
  BookImportStats after;
  chess::Position e4;
  ASSERT_TRUE(chess::parse_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", e4, error));
  ASSERT_TRUE(import_book(from.db(), book, e4, 1, after, error)) << error;
  EXPECT_EQ(stored_moves(from.db(), e4), (std::vector<std::string>{"e7e5", "c7c5", "f7f6"}));
  EXPECT_EQ(after.unreached, static_cast<long>(book.size()) - 3);
}

TEST_F(Book, BooksThatCannotBeRead) {
  std::vector<BookEntry> entries;
  std::string error;
  EXPECT_FALSE(read_book(std::string(17, '\0'), entries, error));
  EXPECT_NE(error.find("not a multiple of 16"), std::string::npos) << error;
  // Entries out of order are sorted; an entry that is no legal move is counted and skipped.
  std::vector<BookEntry> written = {{0x823c9b50fd114196ULL, 0x0d24, 1, 0},
                                    {0x463b96181691fc9cULL, 0x031c, 2, 0},
                                    {0x463b96181691fc9cULL, 0x0d24, 1, 0}};
  ASSERT_TRUE(read_book(book_bytes(written), entries, error));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].move, 0x031c);
  EXPECT_EQ(entries[2].key, 0x823c9b50fd114196ULL);
  testing::TestNotebook nb("ODD");
  BookImportStats stats;
  ASSERT_TRUE(import_book(nb.db(), entries, chess::start_position(), -1, stats, error)) << error;
  EXPECT_EQ(stats.stored, 2);  // 1. e4 e5
  EXPECT_EQ(stats.refused, 1);
  EXPECT_EQ(stats.unreached, 0);
  // An entry of a position no line from the start reaches is counted, not stored.
  written.push_back({0x0123456789abcdefULL, 0x031c, 1, 0});
  ASSERT_TRUE(read_book(book_bytes(written), entries, error));
  testing::TestNotebook far("FAR");
  BookImportStats far_stats;
  ASSERT_TRUE(import_book(far.db(), entries, chess::start_position(), -1, far_stats, error)) << error;
  EXPECT_EQ(far_stats.stored, 2);
  EXPECT_EQ(far_stats.refused, 1);
  EXPECT_EQ(far_stats.unreached, 1);
}

}  // namespace
}  // namespace kly::exchange
