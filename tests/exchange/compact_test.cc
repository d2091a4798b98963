// Compacting a notebook's indexes (movedb/index_compact.h): a notebook filled by two imports
// (the second into pages split as they filled) gives the same rows, export and lookups after its
// indexes are built whole, with fewer and fuller pages that pass the checker; it takes further
// imports; and a power cut at any sync, rename or write of the compaction leaves a notebook that
// opens whole, with the same rows and export and sound indexes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "exchange/db_session.h"
#include "exchange/exporter.h"
#include "exchange/importer.h"
#include "exchange/lookup.h"
#include "exchange/notebook_rows.h"
#include "exchange/random_games.h"
#include "movedb/clean_close.h"
#include "movedb/error_boundary.h"
#include "movedb/index_compact.h"
#include "movedb/index_mend.h"
#include "support/faulty_file_system.h"
#include "support/temp_cwd.h"

namespace kly::exchange {
namespace {

namespace fs = std::filesystem;
using test::FileCall;

// What a reader of the notebook sees.
struct Seen {
  // Each stored row as testing::dump_moves renders it, in the order it returns them; the test
  // compares the whole list before and after compaction.
  std::vector<std::string> rows;
  std::string exported;
  std::vector<std::string> lookups;
};

// Each line is turned into a position by position_of_line and looked up in order, so two Seen
// values compare lookup by lookup.
const char* const kLines[] = {"", "e4", "d4", "e4 e5", "Nf3", "c4 e5 Nc3"};

class Compact : public ::testing::Test {
 protected:
  // The members are initialised in declaration order, so cwd_, files_ and engine_ all exist before
  // in_place_ is built from engine_ and files_.
  Compact() : in_place_(engine_, files_) {}

  // Opens the notebook for writing and imports the text with the report sent to /dev/null; false
  // when the open, the import or the close fails.
  bool import_into(const std::string& name, const std::string& text) {
    DbSession session(engine_);
    std::string error;
    if (!session.open(name, true, error)) return false;
    std::FILE* report = std::fopen("/dev/null", "w");
    bool ok;
    {
      // The importer lives in its own block so it is destroyed before the report is closed and the
      // session is closed.
      Importer importer(session.db(), report);
      ok = importer.import_text("games.pgn", text, error);
    }
    std::fclose(report);
    // The close comes first in the condition, so it runs even when the import failed.
    return session.close(error) && ok;
  }

  // Opens read-only and gathers everything a reader sees. If the moves table is missing, the empty
  // Seen returned differs from any filled one, so the comparisons fail.
  Seen look(const std::string& name) {
    Seen seen;
    DbSession session(engine_);
    std::string error;
    EXPECT_TRUE(session.open(name, false, error)) << error;
    if (session.db().moves == nullptr) return seen;
    seen.rows = testing::dump_moves(session.db());
    movedb::DbError failure;
    // guarded turns a database error raised inside the lambda into a false result with the error
    // in failure. An ASSERT inside the lambda returns only from the lambda.
    EXPECT_TRUE(movedb::guarded(
        session.db(),
        [&] {
          ExportStats stats;
          seen.exported = export_tree(session.db(), ExportOptions{}, "NB", stats);
          for (const char* line : kLines) {
            chess::Position pos;
            std::vector<chess::MoveRecord> given;
            ASSERT_TRUE(position_of_line(line, pos, given, error)) << error;
            seen.lookups.push_back(lookup_text(lookup_position(session.db(), pos, given, 5)));
          }
        },
        &failure))
        << movedb::describe(failure);
    EXPECT_TRUE(session.close(error)) << error;
    return seen;
  }

  // Compacts the notebook; false with the error when it failed.
  bool compact(const std::string& name, movedb::CompactReport* report, std::string& error) {
    DbSession session(engine_);
    if (!session.open(name, false, error)) return false;
    movedb::DbError failure;
    const bool done = movedb::guarded(
        session.db(), [&] { movedb::compact_indexes(session.db(), report); }, &failure);
    if (!done) error = movedb::describe(failure);
    std::string close_error;
    const bool closed = session.close(close_error);
    if (done && !closed) error = close_error;
    return done && closed;
  }

  // Both table and index pairs must show an empty list of problems.
  static void expect_sound(const std::string& name) {
    EXPECT_EQ(movedb::index_problems(name + ".DBF", name + ".NDX", movedb::kMovesTable),
              std::vector<std::string>{});
    EXPECT_EQ(movedb::index_problems(name + ".TXT", name + ".NTX", movedb::kNotesTable),
              std::vector<std::string>{});
  }

  // Every file named to-dot-something is deleted first, so a leftover from an earlier cut run
  // cannot survive into the next copy; then the four notebook files are copied over.
  static void copy_notebook(const std::string& from, const std::string& to) {
    for (const auto& entry : fs::directory_iterator("."))
      if (entry.path().filename().string().rfind(to + ".", 0) == 0) fs::remove(entry.path());
    for (const char* ext : {".DBF", ".NDX", ".TXT", ".NTX"})
      fs::copy_file(from + ext, to + ext, fs::copy_options::overwrite_existing);
  }

  static std::string games(unsigned seed, int count) {
    return testing::generate_games({seed, 20, 40, 5, "a note"}, count);
  }

  test::TempCwd cwd_;
  test::FaultyFileSystem files_;
  engine::Engine engine_;
  test::FilesInPlace in_place_;
};

TEST_F(Compact, TheSameRowsExportAndLookupsFromFewerFullerPages) {
  ASSERT_TRUE(import_into("NB", games(11, 60)));
  ASSERT_TRUE(import_into("NB", games(12, 60)));
  const Seen before = look("NB");
  ASSERT_GT(before.rows.size(), 2000u);

  movedb::CompactReport report;
  std::string error;
  ASSERT_TRUE(compact("NB", &report, error)) << error;
  expect_sound("NB");
  for (const auto* shapes : {&report.moves_before, &report.moves_after, &report.notes_before,
                             &report.notes_after})
    EXPECT_TRUE(shapes->sound);
  EXPECT_EQ(report.moves_after.entries, report.moves_before.entries);
  EXPECT_EQ(report.notes_after.entries, report.notes_before.entries);
  // Page splits during the second import leave pages part full; the rebuilt index must be nearly
  // full and smaller in every measure.
  EXPECT_LT(report.moves_before.fill, 0.85);
  EXPECT_GT(report.moves_after.fill, 0.95);
  EXPECT_LT(report.moves_after.pages, report.moves_before.pages);
  EXPECT_LT(report.moves_after.levels, report.moves_before.levels);
  EXPECT_LT(report.moves_after.file_bytes, report.moves_before.file_bytes);
  EXPECT_LE(report.notes_after.pages, report.notes_before.pages);
  // The shape told is the file's.
  const movedb::IndexShape now = movedb::index_shape(engine_, "NB.DBF", "NB.NDX");
  EXPECT_EQ(now.pages, report.moves_after.pages);
  EXPECT_EQ(now.file_bytes, fs::file_size("NB.NDX"));

  const Seen after = look("NB");
  EXPECT_EQ(after.rows, before.rows);
  EXPECT_EQ(after.exported, before.exported);
  EXPECT_EQ(after.lookups, before.lookups);

  // Closed cleanly: the next open trusts the pair without a walk.
  EXPECT_TRUE(movedb::clean_mark_matches(engine_, "NB.DBF", "NB.NDX"));
  EXPECT_TRUE(movedb::clean_mark_matches(engine_, "NB.TXT", "NB.NTX"));

  // Full pages take more moves (splitting as they fill).
  ASSERT_TRUE(import_into("NB", games(13, 40)));
  expect_sound("NB");
  EXPECT_GT(look("NB").rows.size(), after.rows.size());
}

// A second engine holding the notebook open must make compaction refuse with that exact message
// and leave the index file and any new file untouched.
TEST_F(Compact, ANotebookHeldByAnotherProgramIsRefusedUntouched) {
  ASSERT_TRUE(import_into("NB", games(21, 10)));
  const std::uintmax_t size = fs::file_size("NB.NDX");
  engine::Engine other_engine;
  DbSession other(other_engine);
  std::string error;
  ASSERT_TRUE(other.open("NB", false, error)) << error;
  EXPECT_FALSE(compact("NB", nullptr, error));
  EXPECT_EQ(error, "NB is open in another program");
  EXPECT_EQ(fs::file_size("NB.NDX"), size);
  EXPECT_FALSE(fs::exists("NB.NDX.new"));
  EXPECT_TRUE(other.close(error)) << error;
}

TEST_F(Compact, APowerCutAnywhereLeavesTheNotebookWhole) {
  ASSERT_TRUE(import_into("BASE", games(31, 40)));
  ASSERT_TRUE(import_into("BASE", games(32, 40)));
  const Seen base = look("BASE");
  std::string error;
  // For each kind of file call, a clean compaction of a fresh copy counts how many calls of that
  // kind it makes.
  for (const FileCall kind :
       {FileCall::kWrite, FileCall::kSync, FileCall::kRename, FileCall::kSyncFolder}) {
    copy_notebook("BASE", "CUT");
    files_.reset_counts();
    ASSERT_TRUE(compact("CUT", nullptr, error)) << error;
    const long calls = files_.calls(kind);
    ASSERT_GT(calls, 0) << test::file_call_name(kind);
    // At most twelve points spread over the calls, the first and last among them.
    const long step = std::max(1L, calls / 11);
    // Once n reaches calls, the next value is calls + 1, so the last call is tried exactly once
    // and the loop ends.
    for (long n = 1; n <= calls; n = n == calls ? calls + 1 : std::min(calls, n + step)) {
      SCOPED_TRACE(std::string("power lost at ") + test::file_call_name(kind) + " " +
                   std::to_string(n) + " of " + std::to_string(calls));
      copy_notebook("BASE", "CUT");
      files_.reset_counts();
      // The nth call of this kind loses power, and every file call after it fails.
      files_.fail(kind, n, test::Fault::kPowerLoss);
      compact("CUT", nullptr, error);  // fails or, cut only in its last steps, succeeds
      // Faults are cleared before reading, so look sees only what the cut left on disk.
      files_.heal();
      const Seen now = look("CUT");
      EXPECT_EQ(now.rows, base.rows);
      EXPECT_EQ(now.exported, base.exported);
      expect_sound("CUT");
      // The test stops at the first failing point so one fault does not repeat across every later
      // point.
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace kly::exchange
