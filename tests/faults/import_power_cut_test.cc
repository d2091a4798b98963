// A power cut while kly-pgn imports: every batch whole or absent, whatever part of the unsynced
// writes the disk had put down. An import of generated games (one batch large enough that its
// commit waits for the table itself, and a last small one that goes through the table's journal,
// notes on many moves) into a notebook holding moves from before is run once whole, counting its
// syncs; then, for every sync N of that run and a few seeds, again with the power lost at sync N,
// each 512-byte sector of each file left as it was at its last sync or as one of the writes since
// left it (chosen by the seed), and its size likewise. After each such state:
//   - the notebook opens (its mends said on standard error) and both index checks find nothing;
//   - the moves from before are there, and every moves row is a row of the whole import, with its
//     whole note or with none (never zeros, never part of a record, never part of a note);
//   - importing the file again gives exactly the rows and notes of the whole import.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "chess/full_rules.h"
#include "engine/engine.h"
#include "exchange/db_session.h"
#include "exchange/importer.h"
#include "exchange/notebook_rows.h"
#include "exchange/random_games.h"
#include "movedb/index_mend.h"
#include "pgn/move_writer.h"
#include "pgn/pgn_writer.h"
#include "support/faulty_file_system.h"
#include "support/temp_cwd.h"

namespace kly::faults {
namespace {

namespace fs = std::filesystem;
using test::FileCall;

constexpr const char* kBefore = "1. e4 {stored before} e5 {also before} 2. Nf3 *\n";
// The states tried: every sync of the run in turn, each with another seed on the next pass.
// Bounds the run (each state opens, checks and imports again).
constexpr long kStates = 30;

// Games of 16 to 40 plies, a comment on every fourth move. One full batch and a small one after it.
std::string generate_games(int count) {
  return exchange::testing::generate_games(
      {2812, 16, 24, 4, "and words enough for a second line of the note"}, count);
}

std::string without_note(const std::string& row) { return row.substr(0, row.rfind('|') + 1); }

class ImportPowerCut : public ::testing::Test {
 protected:
  ImportPowerCut() : in_place_(engine_, files_) {}

  // Imports text into NAME (made when missing); false when the import or the close failed.
  bool import_into(const std::string& name, const std::string& text) {
    exchange::DbSession session(engine_);
    std::string error;
    if (!session.open(name, true, error)) return false;
    std::FILE* report = std::fopen("/dev/null", "w");
    bool ok;
    {
      exchange::Importer importer(session.db(), report);
      ok = importer.import_text("games.pgn", text, error);
    }
    std::fclose(report);
    return session.close(error) && ok;
  }

  std::vector<std::string> rows_of(const std::string& name) {
    exchange::DbSession session(engine_);
    std::string error;
    EXPECT_TRUE(session.open(name, false, error)) << error;
    if (session.db().moves == nullptr) return {};
    std::vector<std::string> rows = exchange::testing::dump_moves(session.db());
    EXPECT_TRUE(session.close(error)) << error;
    return rows;
  }

  static void copy_notebook(const std::string& from, const std::string& to) {
    for (const char* ext : {".DBF", ".NDX", ".TXT", ".NTX"}) {
      fs::copy_file(from + ext, to + ext, fs::copy_options::overwrite_existing);
    }
    for (const auto& entry : fs::directory_iterator("."))
      if (entry.path().filename().string().rfind(to + ".", 0) == 0 &&
          entry.path().extension() != ".DBF" && entry.path().extension() != ".NDX" &&
          entry.path().extension() != ".TXT" && entry.path().extension() != ".NTX")
        fs::remove(entry.path());
  }

  test::TempCwd cwd_;
  test::FaultyFileSystem files_;
  engine::Engine engine_;
  test::FilesInPlace in_place_;
};

TEST_F(ImportPowerCut, EveryStateOpensWholeAndImportsAgainToTheCleanResult) {
  const std::string games = generate_games(exchange::Importer::kGamesPerCommit + 12);
  ASSERT_TRUE(import_into("BEFORE", kBefore));
  const std::vector<std::string> before = rows_of("BEFORE");

  copy_notebook("BEFORE", "FULL");
  files_.reset_counts();
  ASSERT_TRUE(import_into("FULL", games));
  const long syncs = files_.calls(FileCall::kSync);
  const std::vector<std::string> full = rows_of("FULL");
  ASSERT_GT(full.size(), before.size() + 1000);  // the first batch is well past 64 KB of rows
  const std::set<std::string> full_rows(full.begin(), full.end());
  std::set<std::string> full_bare;
  for (const std::string& r : full) full_bare.insert(without_note(r));

  long failed = 0;
  for (long state = 0; state < kStates; ++state) {
    const long point = 1 + state % syncs, seed = state / syncs;
    {
      SCOPED_TRACE("power lost at sync " + std::to_string(point) + " of " +
                   std::to_string(syncs) + ", seed " + std::to_string(seed));
      copy_notebook("BEFORE", "CUT");
      std::mt19937 rng(static_cast<unsigned>(point * 7919 + seed));
      files_.lose_sectors_at_power_loss([&rng](size_t n) { return static_cast<size_t>(rng() % n); });
      files_.fail(FileCall::kSync, point, test::Fault::kPowerLoss);
      // (A cut at the last syncs, those of the clean-close marks, fails nothing the user asked.)
      if (!import_into("CUT", games)) ++failed;
      files_.heal();
      files_.lose_sectors_at_power_loss(nullptr);

      const std::vector<std::string> now = rows_of("CUT");
      EXPECT_TRUE(movedb::index_problems("CUT.DBF", "CUT.NDX", movedb::kMovesTable).empty());
      EXPECT_TRUE(movedb::index_problems("CUT.TXT", "CUT.NTX", movedb::kNotesTable).empty());
      for (const std::string& r : before)
        EXPECT_TRUE(std::binary_search(now.begin(), now.end(), r)) << "lost: " << r;
      for (const std::string& r : now) {
        const bool whole = full_rows.count(r) == 1;
        const bool bare = r == without_note(r) && full_bare.count(r) == 1;
        EXPECT_TRUE(whole || bare) << "not a row of the import: " << r;
      }
      ASSERT_TRUE(import_into("CUT", games));
      EXPECT_TRUE(rows_of("CUT") == full) << "importing again did not give the clean result";
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(failed, kStates / 2);
}

}  // namespace
}  // namespace kly::faults
