// Two programs on one notebook. While one program has the notebook open, a second one (a child
// process with its own engine) that opens it to write is refused with one line and changes none
// of its files; the first stores on, closes, and leaves a notebook that opens clean. Reading
// through a private copy (export, lookup, book) works while the notebook is held, and says that
// the copy may miss what the holder has not committed.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "exchange/db_session.h"
#include "exchange/exporter.h"
#include "exchange/importer.h"
#include "exchange/notebook_rows.h"
#include "movedb/database_files.h"
#include "movedb/database_open.h"
#include "movedb/index_mend.h"
#include "support/temp_cwd.h"

namespace kly::exchange {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFirst = "1. e4 {first} e5 2. Nf3 *\n";
constexpr const char* kSecond = "1. d4 {second} d5 2. c4 *\n";
constexpr const char* kHeld = "NOTES is open in another program";

// Every file of the folder with its bytes.
std::map<std::string, std::string> folder_bytes() {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(".")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out[entry.path().filename().string()] = bytes.str();
  }
  return out;
}

bool import_text(DbSession& session, const std::string& text, std::string& error) {
  std::FILE* report = std::fopen("/dev/null", "w");
  Importer importer(session.db(), report);
  const bool ok = importer.import_text("games.pgn", text, error);
  std::fclose(report);
  return ok;
}

class TwoPrograms : public ::testing::Test {
 protected:
  TwoPrograms() {
    DbSession session(engine_);
    std::string error;
    EXPECT_TRUE(session.open("NOTES", true, error)) << error;
    EXPECT_TRUE(import_text(session, kFirst, error)) << error;
    EXPECT_TRUE(session.close(error)) << error;
  }

  // Runs body in a child process with an engine of its own; its exit status (0 when it found
  // what it expected).
  static int in_child(const std::function<int(engine::Engine&)>& body) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      int status = 9;
      {
        engine::Engine engine;
        status = body(engine);
      }
      _exit(status);
    }
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  test::TempCwd cwd_;
  engine::Engine engine_;
};

// The second program's ways in to write: the tool's open (import), and the screens' open at the
// database prompt, with and without the files being made.
TEST_F(TwoPrograms, ASecondWriterIsRefusedAndChangesNothing) {
  DbSession first(engine_);
  std::string error;
  ASSERT_TRUE(first.open("NOTES", false, error)) << error;
  ASSERT_TRUE(import_text(first, kSecond, error)) << error;  // committed, not yet closed

  struct Case {
    const char* name;
    std::function<int(engine::Engine&)> body;
  };
  const std::vector<Case> cases = {
      {"kly-pgn import",
       [](engine::Engine& engine) {
         DbSession second(engine);
         std::string why;
         if (second.open("NOTES", true, why)) return 1;
         return why == kHeld ? 0 : 2;
       }},
      {"the database prompt",
       [](engine::Engine& engine) {
         for (const bool create : {false, true}) {
           StderrMessages messages;
           movedb::Database db(engine, messages);
           auto moves = std::make_unique<chess::MoveRecord[]>(chess::kMoveListSize);
           auto alternates = std::make_unique<chess::MoveRecord[]>(chess::kAlternatesSize);
           chess::GameState game;
           game.moves = moves.get();
           game.alternates = alternates.get();
           db.paths = movedb::database_paths("NOTES");
           movedb::DbError why;
           if (movedb::open_database(db, game, create, &why) != movedb::OpenResult::kFailed)
             return 1;
           if (why.message != kHeld) return 2;
         }
         return 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::map<std::string, std::string> files = folder_bytes();
    EXPECT_EQ(in_child(c.body), 0);
    EXPECT_EQ(folder_bytes(), files) << "the refused program changed the notebook's files";
  }

  ASSERT_TRUE(import_text(first, "1. c4 {third} c5 *\n", error)) << error;
  ASSERT_TRUE(first.close(error)) << error;
  EXPECT_TRUE(movedb::index_problems("NOTES.DBF", "NOTES.NDX", movedb::kMovesTable).empty());
  EXPECT_TRUE(movedb::index_problems("NOTES.TXT", "NOTES.NTX", movedb::kNotesTable).empty());
  DbSession again(engine_);
  ASSERT_TRUE(again.open("NOTES", false, error)) << error;
  const std::string rows = [&] {
    std::string all;
    for (const std::string& r : testing::dump_moves(again.db())) all += r + "\n";
    return all;
  }();
  for (const char* note : {"first/", "second/", "third/"})
    EXPECT_NE(rows.find(note), std::string::npos) << note;
  EXPECT_TRUE(again.close(error)) << error;

  // Once the first has closed, a second program opens the notebook as usual.
  EXPECT_EQ(in_child([](engine::Engine& engine) {
              DbSession second(engine);
              std::string why;
              return second.open("NOTES", false, why) && second.close(why) ? 0 : 1;
            }),
            0);
}

TEST_F(TwoPrograms, ACopyIsReadWhileAnotherHoldsTheNotebookAndSaysSo) {
  DbSession first(engine_);
  std::string error;
  ASSERT_TRUE(first.open("NOTES", false, error)) << error;
  ASSERT_TRUE(import_text(first, kSecond, error)) << error;

  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "held" : "closed");
    const std::map<std::string, std::string> files = folder_bytes();
    engine::Engine reader_engine;
    DbSession reader(reader_engine);
    ::testing::internal::CaptureStderr();
    const bool opened = reader.open_copy("NOTES", error);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened) << error;
    ExportStats stats;
    const std::string text = export_tree(reader.db(), ExportOptions{}, "NOTES", stats);
    EXPECT_TRUE(reader.close(error)) << error;
    EXPECT_NE(text.find("{first}"), std::string::npos);
    EXPECT_NE(text.find("{second}"), std::string::npos);  // committed by the holder
    const std::string notice = "kly-pgn: " + std::string(kHeld) +
                               ": reading a copy of it, which may miss changes not yet committed\n";
    EXPECT_EQ(said.find(notice) != std::string::npos, held) << said;
    if (held) {
      EXPECT_EQ(folder_bytes(), files);
      ASSERT_TRUE(first.close(error)) << error;
    }
  }
}

}  // namespace
}  // namespace kly::exchange
