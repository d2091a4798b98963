// The commands that only read a notebook (export, lookup, book) read it where it lies when no
// other program has it open and it needs no mend, writing nothing (not even its clean-close
// marks), and keep writers out while they read; they read a private copy when another program
// (a child process with its own engine) holds the notebook, or when it needs a mend, and leave
// the notebook's files as they were in every case.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "exchange/book.h"
#include "exchange/db_session.h"
#include "exchange/exporter.h"
#include "exchange/importer.h"
#include "exchange/lookup.h"
#include "movedb/clean_close.h"
#include "support/temp_cwd.h"

namespace kly::exchange {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFirst = "1. e4 {first} e5 2. Nf3 Nc6 (2... d6 3. d4) 3. Bb5 *\n";
constexpr const char* kSecond = "1. d4 {second} d5 2. c4 *\n";
constexpr const char* kHeld = "NOTES is open in another program";

// Every file of the folder with its bytes and its modification time.
std::map<std::string, std::string> folder_state() {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(".")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    struct stat st {};
    ::stat(entry.path().c_str(), &st);
    out[entry.path().filename().string()] =
        bytes.str() + "|" + std::to_string(st.st_mtim.tv_sec) + "." +
        std::to_string(st.st_mtim.tv_nsec);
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

void make_notebook(engine::Engine& engine, const std::string& name) {
  DbSession session(engine);
  std::string error;
  ASSERT_TRUE(session.open(name, true, error)) << error;
  ASSERT_TRUE(import_text(session, kFirst, error)) << error;
  ASSERT_TRUE(session.close(error)) << error;
}

// What each reading command reads, as text.
struct Reading {
  const char* name;
  std::function<std::string(DbSession&)> read;
};

const std::vector<Reading>& readings() {
  static const std::vector<Reading> all = {
      {"export",
       [](DbSession& s) {
         ExportStats stats;
         return export_tree(s.db(), ExportOptions{}, "NOTES", stats);
       }},
      {"lookup",
       [](DbSession& s) {
         chess::Position pos;
         std::vector<chess::MoveRecord> line;
         std::string error;
         EXPECT_TRUE(position_of_line("e4 e5 Nf3", pos, line, error)) << error;
         return lookup_text(lookup_position(s.db(), pos, line, 5));
       }},
      {"book",
       [](DbSession& s) {
         BookStats stats;
         return book_bytes(make_book(s.db(), stats));
       }},
  };
  return all;
}

// Opens the notebook to read and reads it; in_place tells how it was read, said what the
// session said on standard error.
std::string read_notebook(engine::Engine& engine, const std::string& name, const Reading& r,
                          bool& in_place, std::string& said) {
  DbSession session(engine);
  std::string error;
  ::testing::internal::CaptureStderr();
  const bool opened = session.open_to_read(name, error);
  said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(opened) << error;
  if (!opened) return "";
  in_place = session.reads_in_place();
  const std::string text = r.read(session);
  EXPECT_TRUE(session.close(error)) << error;
  return text;
}

// The same read through a private copy, for comparison.
std::string read_copy(engine::Engine& engine, const std::string& name, const Reading& r) {
  DbSession session(engine);
  std::string error;
  ::testing::internal::CaptureStderr();
  const bool opened = session.open_copy(name, error);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(opened) << error;
  if (!opened) return "";
  const std::string text = r.read(session);
  EXPECT_TRUE(session.close(error)) << error;
  return text;
}

// Runs body in a child process with an engine of its own; its exit status (0 when it found
// what it expected).
int in_child(const std::function<int(engine::Engine&)>& body) {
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

class ReadInPlace : public ::testing::Test {
 protected:
  ReadInPlace() { make_notebook(engine_, "NOTES"); }

  test::TempCwd cwd_;
  engine::Engine engine_;
};

TEST_F(ReadInPlace, AFreeNotebookIsReadWhereItLiesAndLeftAsItWas) {
  for (const Reading& r : readings()) {
    SCOPED_TRACE(r.name);
    const std::string expected = read_copy(engine_, "NOTES", r);
    ASSERT_FALSE(expected.empty());
    const std::map<std::string, std::string> files = folder_state();
    bool in_place = false;
    std::string said;
    EXPECT_EQ(read_notebook(engine_, "NOTES", r, in_place, said), expected);
    EXPECT_TRUE(in_place);
    EXPECT_EQ(said, "");
    EXPECT_EQ(folder_state(), files) << "reading in place changed the notebook's files";
    // The marks still describe the files: the next open trusts the indexes without a walk.
    EXPECT_TRUE(movedb::clean_mark_matches(engine_, "NOTES.DBF", "NOTES.NDX"));
    EXPECT_TRUE(movedb::clean_mark_matches(engine_, "NOTES.TXT", "NOTES.NTX"));
  }
}

TEST_F(ReadInPlace, AWriterIsRefusedWhileAReaderReads) {
  DbSession reader(engine_);
  std::string error;
  ASSERT_TRUE(reader.open_to_read("NOTES", error)) << error;
  ASSERT_TRUE(reader.reads_in_place());
  const std::map<std::string, std::string> files = folder_state();
  EXPECT_EQ(in_child([](engine::Engine& engine) {
              DbSession writer(engine);
              std::string why;
              if (writer.open("NOTES", false, why)) return 1;
              return why == kHeld ? 0 : 2;
            }),
            0);
  // A second reader shares the hold.
  EXPECT_EQ(in_child([](engine::Engine& engine) {
              DbSession second(engine);
              std::string why;
              if (!second.open_to_read("NOTES", why)) return 1;
              const bool in_place = second.reads_in_place();
              return second.close(why) && in_place ? 0 : 2;
            }),
            0);
  EXPECT_EQ(folder_state(), files);
  ASSERT_TRUE(reader.close(error)) << error;
  // Once the reader is done, a writer opens the notebook as usual.
  EXPECT_EQ(in_child([](engine::Engine& engine) {
              DbSession writer(engine);
              std::string why;
              return writer.open("NOTES", false, why) && writer.close(why) ? 0 : 1;
            }),
            0);
}

// Another program holds the notebook: the child opens it, stores a game (committed) and waits,
// the notebook open, until the parent has read it.
TEST_F(ReadInPlace, ANotebookAnotherProgramHoldsIsReadThroughACopy) {
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    int status = 9;
    {
      engine::Engine engine;
      DbSession holder(engine);
      std::string why;
      char byte = 0;
      status = holder.open("NOTES", false, why) && import_text(holder, kSecond, why) ? 0 : 1;
      if (write(ready[1], "x", 1) != 1) status = 2;
      if (read(done[0], &byte, 1) != 1) status = 3;
      if (!holder.close(why)) status = 4;
    }
    _exit(status);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  const std::map<std::string, std::string> files = folder_state();
  for (const Reading& r : readings()) {
    SCOPED_TRACE(r.name);
    bool in_place = true;
    std::string said;
    const std::string text = read_notebook(engine_, "NOTES", r, in_place, said);
    EXPECT_FALSE(in_place);
    EXPECT_NE(said.find(std::string(kHeld) +
                        ": reading a copy of it, which may miss changes not yet committed"),
              std::string::npos)
        << said;
    if (std::string(r.name) == "export") {
      EXPECT_NE(text.find("{second}"), std::string::npos);
    }
    EXPECT_EQ(folder_state(), files) << "reading a held notebook changed its files";
  }
  ASSERT_EQ(write(done[1], "x", 1), 1);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

// A notebook that opening would mend is read through a copy, and stays as it was, the mend
// left to the program that opens it to write.
TEST_F(ReadInPlace, ANotebookThatNeedsAMendIsReadThroughACopy) {
  struct Case {
    const char* name;
    const char* notebook;
    std::function<void()> damage;
  };
  const std::vector<Case> cases = {
      {"no clean-close mark", "NOMARK", [] { fs::remove("NOMARK.NDX.clean"); }},
      {"the notes' mark missing", "NONOTES", [] { fs::remove("NONOTES.NTX.clean"); }},
      {"a journal left", "JOURNAL",
       [] { std::ofstream("JOURNAL.DBF.journal", std::ios::binary) << "left by a kill"; }},
      {"an index rebuild left", "REBUILD",
       [] { std::ofstream("REBUILD.NDX.new", std::ios::binary) << "half an index"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_notebook(engine_, c.notebook);
    ASSERT_TRUE(movedb::clean_mark_matches(engine_, std::string(c.notebook) + ".DBF",
                                           std::string(c.notebook) + ".NDX"));
    c.damage();
    for (const Reading& r : readings()) {
      SCOPED_TRACE(r.name);
      const std::map<std::string, std::string> files = folder_state();
      bool in_place = true;
      std::string said;
      const std::string text = read_notebook(engine_, c.notebook, r, in_place, said);
      EXPECT_FALSE(in_place);
      EXPECT_EQ(said.find("open in another program"), std::string::npos) << said;
      if (std::string(r.name) == "export") {
        EXPECT_NE(text.find("{first}"), std::string::npos);
      }
      EXPECT_EQ(folder_state(), files) << "reading changed a notebook that needs a mend";
    }
  }
}

}  // namespace
}  // namespace kly::exchange
