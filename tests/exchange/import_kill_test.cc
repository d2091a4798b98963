// Killing kly-pgn's import at random moments loses nothing the notebook held and leaves nothing
// half made. A child process imports a file of generated games (notes on many moves, moves that
// repeat within and across games, several commit batches) into a notebook holding moves from
// before; the parent kills it with SIGKILL after a seeded random delay. After every kill the
// notebook opens (mending its indexes), both index checks find nothing, the moves from before are
// there with their notes, and every moves row is a row of a complete import, with its whole note,
// with none, or with the first of the comments the complete import joins into it (never part of
// a comment, never another move's). Importing the file again then gives
// exactly the rows and notes of a complete import.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "exchange/importer.h"
#include "exchange/notebook_fixture.h"
#include "exchange/random_games.h"
#include "movedb/index_mend.h"
#include "pgn/pgn_writer.h"
#include "support/temp_cwd.h"

namespace kly::exchange {
namespace {

using namespace pgn;

namespace fs = std::filesystem;

constexpr int kRounds = 12;
constexpr const char* kBefore = "1. e4 {stored before} e5 {also before} 2. Nf3 *\n";

// Games of 20 to 60 plies, a comment on every third move.
std::string generate_games(int count) {
  return testing::generate_games(
      {1214, 20, 40, 3, "with words enough to fill a second line of the note"}, count);
}

// Imports text into the notebook NAME (made when missing) and closes it.
void import_into(const std::string& name, const std::string& text) {
  engine::Engine table_engine;
  DbSession session(table_engine);
  std::string error;
  ASSERT_TRUE(session.open(name, true, error)) << error;
  std::FILE* report = std::fopen("/dev/null", "w");
  Importer importer(session.db(), report);
  EXPECT_TRUE(importer.import_text("games.pgn", text, error)) << error;
  std::fclose(report);
  EXPECT_TRUE(session.close(error)) << error;
}

std::vector<std::string> rows_of(const std::string& name) {
  engine::Engine table_engine;
  DbSession session(table_engine);
  std::string error;
  EXPECT_TRUE(session.open(name, false, error)) << error;
  std::vector<std::string> rows = testing::dump_moves(session.db());
  EXPECT_TRUE(session.close(error)) << error;
  return rows;
}

// A dumped row without its note.
std::string without_note(const std::string& row) { return row.substr(0, row.rfind('|') + 1); }

// A note's words with single blanks ("/" ends a note line).
std::string note_words(const std::string& row) {
  std::string out;
  bool gap = false;
  for (char c : row.substr(row.rfind('|') + 1)) {
    if (c == '/' || c == ' ') {
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

void copy_notebook(const fs::path& from, const fs::path& to) {
  for (const char* ext : {".DBF", ".NDX", ".TXT", ".NTX"}) {
    fs::copy_file(from.string() + ext, to.string() + ext, fs::copy_options::overwrite_existing);
    fs::remove(to.string() + ext + ".clean");
  }
}

TEST(ImportKill, AKilledImportKeepsWholeMovesAndNotes) {
  test::TempCwd cwd;
  const std::string games = generate_games(3 * Importer::kGamesPerCommit + 40);
  import_into("BEFORE", kBefore);
  const std::vector<std::string> before = rows_of("BEFORE");
  copy_notebook("BEFORE", "FULL");
  const auto start = std::chrono::steady_clock::now();
  import_into("FULL", games);
  const auto full_time = std::chrono::steady_clock::now() - start;
  const std::vector<std::string> full = rows_of("FULL");
  const std::set<std::string> full_rows(full.begin(), full.end());
  std::set<std::string> full_bare;
  std::map<std::string, std::string> full_words;  // the bare row -> its note's words
  for (const std::string& r : full) {
    full_bare.insert(without_note(r));
    full_words[without_note(r)] = note_words(r);
  }
  for (const std::string& r : before) ASSERT_EQ(full_rows.count(r), 1u) << r;

  std::mt19937 rng(20261214);
  const long full_us = std::chrono::duration_cast<std::chrono::microseconds>(full_time).count();
  int finished = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    copy_notebook("BEFORE", "KILLED");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      engine::Engine table_engine;
      DbSession session(table_engine);
      std::string error;
      if (!session.open("KILLED", false, error)) _exit(2);
      Importer importer(session.db(), std::fopen("/dev/null", "w"));
      if (!importer.import_text("games.pgn", games, error)) _exit(3);
      _exit(session.close(error) ? 0 : 4);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % (full_us + 1)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0);
      ++finished;
    }
    const std::vector<std::string> now = rows_of("KILLED");
    EXPECT_TRUE(movedb::index_problems("KILLED.DBF", "KILLED.NDX", movedb::kMovesTable).empty());
    EXPECT_TRUE(movedb::index_problems("KILLED.TXT", "KILLED.NTX", movedb::kNotesTable).empty());
    for (const std::string& r : before)
      EXPECT_TRUE(std::binary_search(now.begin(), now.end(), r)) << "lost: " << r;
    for (const std::string& r : now) {
      const bool whole = full_rows.count(r) == 1;
      const bool without = r == without_note(r) && full_bare.count(r) == 1;
      // A note the import joined comments to (kept text first) may hold the first of them only:
      // the comments of later batches were joined after the kill.
      const auto complete = full_words.find(without_note(r));
      const std::string words = note_words(r);
      const bool joined_in_part = complete != full_words.end() && !words.empty() &&
                                  complete->second.rfind(words + " ", 0) == 0;
      EXPECT_TRUE(whole || without || joined_in_part) << "not a row of the import: " << r;
    }
    import_into("KILLED", games);
    EXPECT_EQ(rows_of("KILLED"), full);
  }
  // The delays spread over the import, so kills land while it runs; how many finish first
  // depends on the machine's load, so only a quarter of the rounds must be real kills.
  EXPECT_LE(finished, kRounds - kRounds / 4);
}

}  // namespace
}  // namespace kly::exchange
