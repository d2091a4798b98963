// The database prompt on the headless PC with real files: creating, reopening, the A/R/C question
// told apart by scan code, the name kept between prompts, names with extensions, and the error
// line of a database whose notes table is missing.
#include "ui/select_db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "chess/game_state.h"
#include "engine/engine.h"
#include "movedb/database_files.h"
#include "platform/host/key_script.h"
#include "platform/pc/pc.h"
#include "support/scripted_keys.h"
#include "support/temp_cwd.h"
#include "ui/db_messages_screen.h"
#include "ui/screen.h"

namespace kly::ui {
namespace {

namespace fs = std::filesystem;

using test::script_keys;

std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class SelectDbTest : public ::testing::Test {
 protected:
  SelectDbTest() : ctx(pc), screen_messages(ctx), db(table_engine, screen_messages) {
    ctx.game.moves = moves;
    ctx.game.alternates = alternates;
    for (chess::MoveRecord& r : moves) chess::clear_record(r);
    for (chess::MoveRecord& r : alternates) chess::clear_record(r);
    GRAPHMODE(pc);
  }
  ~SelectDbTest() override { movedb::CLOSEDB(db); }

  // Runs SELECTDB on the keys of a script; the message rows are kept at every key request.
  int select(const std::string& script) {
    seen.clear();
    keys = std::make_unique<test::ScriptedKeys>(script_keys(script), [this](std::size_t) {
      seen.push_back(trim(pc.video.text_row_utf8(23)) + " / " + trim(pc.video.text_row_utf8(24)));
    });
    pc.keyboard.set_source(keys.get());
    return SELECTDB(ctx, db);
  }
  bool saw(const std::string& text) const {
    for (const std::string& s : seen)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    return names;
  }

  test::TempCwd dir;
  platform::Pc pc;
  UiContext ctx;
  ScreenDbMessages screen_messages;
  engine::Engine table_engine;  // outlives db
  movedb::Database db;
  chess::MoveRecord moves[chess::kMoveListSize];
  chess::MoveRecord alternates[chess::kAlternatesSize];
  std::unique_ptr<test::ScriptedKeys> keys;
  std::vector<std::string> seen;
};

const std::set<std::string> kGamesFiles = {"GAMES.DBF", "GAMES.NDX", "GAMES.TXT", "GAMES.NTX"};

TEST_F(SelectDbTest, AnswersToTheQuestionOfAMissingDatabase) {
  struct Case {
    const char* name;
    const char* keys;
    int result;
    bool created;
    const char* shown;  // seen on the message rows on the way
  } cases[] = {
      {"C creates", "\"GAMES\" Enter \"C\"", kSelectOpen, true,
       "Unable to locate GAMES.DBF / Abort load, Retry, or Create the file (A/R/C) ?"},
      {"c creates as well", "\"GAMES\" Enter \"c\"", kSelectOpen, true, "Unable to locate"},
      {"extension dropped", "\"GAMES.XYZ\" Enter \"c\"", kSelectOpen, true,
       "Unable to locate GAMES.DBF"},
      {"A asks again", "\"GAMES\" Enter \"a\" Esc", kSelectEnd, false, "Enter Filename : GAMES"},
      {"Esc asks again", "\"GAMES\" Enter Esc Esc", kSelectEnd, false, "Unable to locate"},
      {"R asks for the disk", "\"GAMES\" Enter \"r\" Space Esc", kSelectEnd, false,
       "(Re)Insert disk with database file on it / Press any key to continue"},
      {"any other key asks for the disk", "\"GAMES\" Enter \"x\" Space Esc", kSelectEnd, false,
       "(Re)Insert disk"},
      {"Esc at the name ends", "Esc", kSelectEnd, false, "Enter Filename :"},
      {"an empty name asks again", "Enter Esc", kSelectEnd, false, "Enter Filename :"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db.typed_name.clear();
    for (const std::string& f : files()) fs::remove(dir.path() / f);
    EXPECT_EQ(select(c.keys), c.result);
    EXPECT_TRUE(saw(c.shown));
    EXPECT_EQ(files(), c.created ? kGamesFiles : std::set<std::string>{});
    EXPECT_EQ(db.moves != nullptr, c.created);
    EXPECT_EQ(db.notes != nullptr, c.created);
    if (c.created) {
      EXPECT_EQ(moves[0].stored, 1);
      EXPECT_STREQ(moves[1].TURN, "B");
      EXPECT_EQ(trim(pc.video.text_row_utf8(23)), "");  // the message rows are cleared
    }
    movedb::CLOSEDB(db);
  }
}

TEST_F(SelectDbTest, TheNameIsKeptAndTheDatabaseOpensAgain) {
  ASSERT_EQ(select("\"GAMES\" Enter \"c\""), kSelectOpen);
  movedb::CLOSEDB(db);
  moves[0].stored = 0;
  alternates[3].stored = 1;
  // The prompt shows the name typed before; typing over it and Enter opens without a question.
  ASSERT_EQ(select("\"games\" Enter"), kSelectOpen);
  EXPECT_TRUE(saw("Enter Filename : GAMES"));
  EXPECT_FALSE(saw("Unable"));
  EXPECT_EQ(moves[0].stored, 1);
  EXPECT_EQ(alternates[3].stored, 0);
  EXPECT_EQ(files(), kGamesFiles);
}

// What a creation stopped part way leaves: files under building names, maybe with the complete
// notes table beside them, but no moves table. The name then meets the question again and C makes
// the database.
TEST_F(SelectDbTest, CreatingAgainAfterAStoppedCreation) {
  struct Case {
    const char* name;
    bool keep_notes;
  } cases[] = {{"stopped while building the notes table", false},
               {"stopped while building the moves table", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db.typed_name.clear();
    for (const std::string& f : files()) fs::remove(dir.path() / f);
    if (c.keep_notes) {
      ASSERT_EQ(select("\"GAMES\" Enter \"c\""), kSelectOpen);
      movedb::CLOSEDB(db);
      fs::remove(dir.path() / "GAMES.DBF");
      fs::remove(dir.path() / "GAMES.NDX");
      db.typed_name.clear();
    }
    for (const char* f : {"GAMES.DBF.tmp", "GAMES.NDX.tmp", "GAMES.TXT.tmp"})
      std::ofstream(dir.path() / f) << "cut short";
    EXPECT_EQ(select("\"GAMES\" Enter \"c\" Space"), kSelectOpen);
    EXPECT_TRUE(saw("Unable to locate GAMES.DBF"));
    EXPECT_FALSE(saw("ERRRR"));
    // Building files are replaced when their table is made; beside a complete notes table its
    // leftover is removed when the notes table is opened, and the user is told in one line.
    EXPECT_EQ(files(), kGamesFiles);
    EXPECT_EQ(saw("/ GAMES.TXT.tmp: temporary file left by a stopped program removed."),
              c.keep_notes);
    EXPECT_EQ(moves[0].stored, 1);
    EXPECT_STREQ(moves[1].TURN, "B");
    movedb::CLOSEDB(db);
  }
}

TEST_F(SelectDbTest, AMissingNotesTableEndsInTheErrorLine) {
  ASSERT_EQ(select("\"GAMES\" Enter \"c\""), kSelectOpen);
  movedb::CLOSEDB(db);
  fs::remove(dir.path() / "GAMES.TXT");
  EXPECT_EQ(select("\"GAMES\" Enter Space"), kSelectError);
  // The cause on the line below names the file.
  EXPECT_TRUE(saw("ERRRRRRRRRORRRRRRRRRRRRRRRR / Error "));
  EXPECT_TRUE(saw(": GAMES.TXT"));
  EXPECT_EQ(pc.video.cell(23, 0).colour, kColourError);
  EXPECT_EQ(pc.video.cell(24, 0).colour, kColourError);
  EXPECT_EQ(db.moves, nullptr);
  EXPECT_EQ(db.notes, nullptr);
}

}  // namespace
}  // namespace kly::ui
