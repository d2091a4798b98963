// The database's files: paths from typed names, a new database's first rows and file layout,
// opening by a name in another case, keeping an existing notes table, the header-row errors and
// the rebuilding of an index left out of step with its table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "engine/error_codes.h"
#include "movedb/batch.h"
#include "movedb_fixture.h"

namespace kly::movedb::testing {
namespace {

namespace fs = std::filesystem;

std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int le16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}

TEST(DatabasePaths, FromTypedNames) {
  struct Case {
    const char* name;
    const char* typed;
    const char* base;
  } cases[] = {
      {"plain name", "GAMES", "GAMES"},
      {"extension dropped", "GAMES.XYZ", "GAMES"},
      {"lower case kept", "games.dbf", "games"},
      {"folder kept", "db/openings.x", "db/openings"},
      {"dot in a folder is no extension", "db.v2/openings", "db.v2/openings"},
      {"backslash folders", "DB\\SUB.D\\KINGS.TXT", "DB\\SUB.D\\KINGS"},
      {"drive kept", "A:GAMES.XYZ", "A:GAMES"},
      {"blanks around the name", "  GAMES   ", "GAMES"},
      {"leading dot is the name", ".hidden", ".hidden"},
      {"only the last extension", "a.b.c", "a.b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DatabasePaths p = database_paths(c.typed);
    std::string base = c.base;
    EXPECT_EQ(p.moves, base + ".DBF");
    EXPECT_EQ(p.moves_index, base + ".NDX");
    EXPECT_EQ(p.notes, base + ".TXT");
    EXPECT_EQ(p.notes_index, base + ".NTX");
  }
}

TEST_F(MoveDbTest, NewDatabaseHoldsTheHeaderRowsAndTheFirstNoteRow) {
  open("GAMES.XYZ");
  EXPECT_EQ(files_in(dir.path()),
            (std::set<std::string>{"GAMES.DBF", "GAMES.NDX", "GAMES.TXT", "GAMES.NTX"}));
  EXPECT_EQ(texts(moves_rows()), (std::vector<std::string>{header_row('W'), header_row('B')}));
  EXPECT_EQ(texts(notes_rows()), (std::vector<std::string>{"00000|0|" + std::string(30, ' ')}));
  EXPECT_EQ(moves[0].stored, 1);
  EXPECT_EQ(moves[1].stored, 1);
  EXPECT_STREQ(moves[0].TURN, "W");
  EXPECT_STREQ(moves[1].TURN, "B");
  EXPECT_STREQ(moves[0].DN, " KLY v1.02");
  EXPECT_EQ(moves[2].stored, 0);
  close();
  // Written to the files, with the layout of both schemas.
  const std::string dbf = file_bytes(dir.path() / "GAMES.DBF");
  const std::string txt = file_bytes(dir.path() / "GAMES.TXT");
  EXPECT_EQ(le16(dbf, 8), 353);
  EXPECT_EQ(le16(dbf, 10), 98);
  EXPECT_EQ(le16(dbf, 4), 2);
  EXPECT_EQ(le16(txt, 8), 129);
  EXPECT_EQ(le16(txt, 10), 37);
  EXPECT_EQ(le16(txt, 4), 1);
  EXPECT_TRUE(index_problems("GAMES.DBF", "GAMES.NDX", kMovesTable).empty());
  EXPECT_TRUE(index_problems("GAMES.TXT", "GAMES.NTX", kNotesTable).empty());
}

TEST_F(MoveDbTest, ReopensTheSameDatabaseByANameInAnotherCase) {
  open("GAMES");
  ASSERT_EQ(add("e2", "e4"), 0);
  close();
  for (const char* name : {"GAMES", "games", "Games.Xyz"}) {
    SCOPED_TRACE(name);
    open(name);
    EXPECT_EQ(moves_rows().size(), 3u);
    EXPECT_EQ(moves[0].stored, 1);
    close();
  }
  EXPECT_EQ(files_in(dir.path()).size(), 6u) << "the four files and the indexes' clean-close marks";
}

TEST_F(MoveDbTest, CreatingTheMovesTableKeepsAnExistingNotesTable) {
  open();
  chess::MoveRecord r = move_on(game, "e2", "e4");
  ASSERT_EQ(add(r), 0);
  std::memset(note.lines, ' ', sizeof note.lines);
  std::memcpy(note.lines[0], "kept", 4);
  ASSERT_EQ(SAVENOTE(db, r, note), 0);
  std::vector<RowText> before = notes_rows();
  close();
  fs::remove(dir.path() / "GAMES.DBF");
  fs::remove(dir.path() / "GAMES.NDX");
  open();
  EXPECT_EQ(texts(moves_rows()), (std::vector<std::string>{header_row('W'), header_row('B')}));
  EXPECT_EQ(texts(notes_rows()), texts(before));
}

// A creation stopped part way leaves files under the building names; the next creation replaces
// them, whatever they hold, and never takes one for the database.
TEST_F(MoveDbTest, FilesLeftByAStoppedCreationAreReplaced) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::string>> leftovers;
  } cases[] = {
      {"empty moves table", {{"GAMES.DBF.tmp", ""}}},
      {"moves table without rows and its index",
       {{"GAMES.DBF.tmp", std::string(353, '\0')}, {"GAMES.NDX.tmp", std::string(512, 'x')}}},
      {"all four, damaged",
       {{"GAMES.DBF.tmp", "junk"},
        {"GAMES.NDX.tmp", "junk"},
        {"GAMES.TXT.tmp", std::string(2000, '\x7f')},
        {"GAMES.NTX.tmp", "junk"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    close();
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
    for (const auto& [file, bytes] : c.leftovers) std::ofstream(dir.path() / file) << bytes;
    open();
    EXPECT_EQ(texts(moves_rows()), (std::vector<std::string>{header_row('W'), header_row('B')}));
    EXPECT_EQ(texts(notes_rows()), (std::vector<std::string>{"00000|0|" + std::string(30, ' ')}));
    EXPECT_EQ(files_in(dir.path()),
              (std::set<std::string>{"GAMES.DBF", "GAMES.NDX", "GAMES.TXT", "GAMES.NTX"}));
  }
}

// When the moves table cannot be put in place the creation fails without leaving a moves table
// behind, so the next attempt offers to create it again; the notes table, completed before it,
// stays and is opened unchanged then.
TEST_F(MoveDbTest, AFailedCreationLeavesNoMovesTable) {
  fs::create_directory(dir.path() / "GAMES.NDX");  // the index cannot be renamed onto a folder
  db.paths = database_paths("GAMES");
  engine::ErrorFrame frame(db.engine, 0);
  EXPECT_NE(frame.run([&] { MAKEDB(db, game); }), 0);
  EXPECT_EQ(db.moves, nullptr);
  EXPECT_EQ(db.notes, nullptr);
  EXPECT_FALSE(moves_file_exists(db.engine, db.paths));
  EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"GAMES.NDX", "GAMES.TXT", "GAMES.NTX"}));
  fs::remove(dir.path() / "GAMES.NDX");
  open();
  EXPECT_EQ(texts(moves_rows()), (std::vector<std::string>{header_row('W'), header_row('B')}));
  EXPECT_EQ(texts(notes_rows()), (std::vector<std::string>{"00000|0|" + std::string(30, ' ')}));
}

TEST_F(MoveDbTest, AMissingNotesFileIsAnEngineError) {
  open();
  close();
  fs::remove(dir.path() / "GAMES.TXT");
  db.paths = database_paths("GAMES");
  engine::ErrorFrame frame(db.engine, 0);
  int code = frame.run([&] {
    OPENMOVES(db);
    OPENNOTES(db);
  });
  EXPECT_NE(code, 0);
  EXPECT_NE(db.moves, nullptr);  // the caller's frame closes what was opened
  EXPECT_EQ(db.notes, nullptr);
}

// Rows are exchanged through fixed records, so a table whose fields differ from its definition
// in any way is refused as a damaged header when it is opened, before a row is read into a
// record too small for it.
TEST_F(MoveDbTest, ATableWithOtherFieldsIsRefused) {
  open();
  close();
  struct Case {
    const char* name;
    bool moves;                                   // which table is replaced
    std::function<void(std::vector<engine::FieldDescriptor>&)> change;
  } cases[] = {
      {"wider FRS", true, [](auto& f) { f[0].width = 70; }},
      {"a field renamed", true, [](auto& f) { std::memcpy(f[4].name, "DX", 3); }},
      {"a numeric field", true, [](auto& f) { f[8].type = 'N'; }},
      {"a field short", true, [](auto& f) { f.pop_back(); }},
      {"a field more", true, [](auto& f) { f.push_back(f[5]); std::memcpy(f.back().name, "XX", 3); }},
      {"wider TEXT", false, [](auto& f) { f[2].width = 60; }},
  };
  const std::string sound_moves = file_bytes(dir.path() / "GAMES.DBF");
  const std::string sound_notes = file_bytes(dir.path() / "GAMES.TXT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir.path() / "GAMES.DBF", std::ios::binary) << sound_moves;
    std::ofstream(dir.path() / "GAMES.TXT", std::ios::binary) << sound_notes;
    const TableDef& def = c.moves ? kMovesTable : kNotesTable;
    std::vector<engine::FieldDescriptor> fields(def.fields, def.fields + def.field_count);
    c.change(fields);
    const std::string table = c.moves ? "GAMES.DBF" : "GAMES.TXT";
    engine::dbf_create(table_engine, table.c_str(), static_cast<int>(fields.size()),
                       fields.data());
    engine::ErrorFrame frame(db.engine, 0);
    EXPECT_EQ(frame.run([&] {
      OPENMOVES(db);
      OPENNOTES(db);
    }), engine::kErrBadHeader);
    ASSERT_NE(frame.message(), nullptr);
    EXPECT_EQ(std::string(frame.message()), table + ": fields are not those of this table");
    close();
    // Nothing was written to the refused table.
    engine::dbf_create(table_engine, "expected.dbf", static_cast<int>(fields.size()), fields.data());
    EXPECT_EQ(file_bytes(dir.path() / table), file_bytes(dir.path() / "expected.dbf"));
  }
}

// An index file whose key is not the table's key would open and then seek wrongly; it is refused
// as a damaged index. The same key written in another letter case or with blanks is the same key.
TEST_F(MoveDbTest, AnIndexOfAnotherKeyIsRefused) {
  open();
  close();
  struct Case {
    const char* name;
    const char* index;
    const char* expression;
    int key_length;
    uint16_t expected;
  } cases[] = {
      {"moves index of three fields", "GAMES.NDX", "FRS+TURN+SRC", 67, engine::kErrBadIndex},
      {"notes index of one field", "GAMES.NTX", "NOTENUM", 5, engine::kErrBadIndex},
      {"moves key in lower case with blanks", "GAMES.NDX", "frs + turn + src + dst", 69, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::ndx_create(table_engine, c.index, c.expression, 0, c.key_length);
    engine::ErrorFrame frame(db.engine, 0);
    int code = frame.run([&] {
      OPENMOVES(db);
      OPENNOTES(db);
    });
    EXPECT_EQ(code, c.expected);
    if (c.expected != 0) {
      ASSERT_NE(frame.message(), nullptr);
      const TableDef& def = std::string(c.index) == "GAMES.NDX" ? kMovesTable : kNotesTable;
      EXPECT_EQ(std::string(frame.message()),
                std::string(c.index) + ": its key is not " + def.key_expression);
    }
    close();
    // Put the sound index back for the next case.
    const TableDef& def = std::string(c.index) == "GAMES.NDX" ? kMovesTable : kNotesTable;
    engine::ndx_create(table_engine, c.index, def.key_expression, 0, def.key_length);
  }
}

TEST_F(MoveDbTest, HeaderRowErrors) {
  struct Case {
    const char* name;
    char side;  // header row whose side letter is spoilt
    int code;
  } cases[] = {
      {"no W header row", 'W', kErrNoWhiteHeader},
      {"no B header row", 'B', kErrNoBlackHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir.path() / "x");
    fs::create_directory(dir.path() / "x");
    open("x/GAMES");
    ASSERT_EQ(SEEKMOVE(db, header_key(c.side).c_str()), 1);
    chess::MoveRecord row;
    ASSERT_EQ(GETMOVE(db, row), 0);
    row.TURN[0] = 'X';
    ASSERT_EQ(PUTMOVE(db, row), 0);
    engine::ErrorFrame frame(db.engine, 0);
    EXPECT_EQ(frame.run([&] { LOADHEADERS(db, game); }), c.code);
    close();
  }
}

// Damage done behind the index's back: the table changes, the index does not.
void change_first_move_key(engine::Engine& table_engine, const char* table) {
  engine::Table t = engine::dbf_open(table_engine, table, 0);
  engine::dbf_goto(*t, 3, 0);
  chess::MoveRecord r;
  engine::dbf_get_row(t.get(), &r);
  r.FRS[0] = '~';
  engine::dbf_put_row(t.get(), &r);
  engine::dbf_close(t);
}

void append_unindexed_row(engine::Engine& table_engine, const char* table) {
  engine::Table t = engine::dbf_open(table_engine, table, 0);
  engine::dbf_append(*t);
  engine::dbf_close(t);
}

void spoil_index_page(engine::Engine&, const char* index) {
  std::fstream f(index, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(512 + 4);  // the first entry of the first tree page
  f.write("\xff\xff\xff\xff\xff\xff\xff\xff", 8);
}

void cut_index(engine::Engine&, const char* index) { fs::resize_file(index, 512 + 512 / 2); }

TEST_F(MoveDbTest, OpeningRebuildsAnIndexOutOfStepWithItsTable) {
  struct Case {
    const char* name;
    void (*damage)(engine::Engine&, const char*);
    bool on_table;
  } cases[] = {
      {"key changed in the table only", change_first_move_key, true},
      {"row appended to the table only", append_unindexed_row, true},
      {"tree page overwritten", spoil_index_page, false},
      {"index file cut short", cut_index, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir.path() / "m");
    fs::create_directory(dir.path() / "m");
    open("m/GAMES");
    for (const char* to : {"e3", "e4"}) ASSERT_EQ(add("e2", to), 0);
    ASSERT_EQ(add("g1", "f3"), 0);
    close();
    c.damage(table_engine, c.on_table ? "m/GAMES.DBF" : "m/GAMES.NDX");
    ASSERT_FALSE(index_problems("m/GAMES.DBF", "m/GAMES.NDX", kMovesTable).empty());
    open("m/GAMES");
    const std::vector<RowText> by_key = moves_rows(true);
    EXPECT_EQ(by_key.size(), moves_rows().size());
    EXPECT_EQ(SCANALTS(db, game), 3 - (c.damage == change_first_move_key ? 1 : 0));
    close();
    EXPECT_EQ(index_problems("m/GAMES.DBF", "m/GAMES.NDX", kMovesTable),
              std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(dir.path() / "m/GAMES.NDX.new"));
  }
}

}  // namespace
}  // namespace kly::movedb::testing

namespace kly::movedb::testing {
namespace {

TEST_F(MoveDbTest, ATableShorterThanItsCountIsNotRebuiltFrom) {
  open();
  ASSERT_EQ(add("e2", "e4"), 0);
  close();
  {
    std::fstream f(dir.path() / "GAMES.DBF", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4);
    f.write("\xff\xff\xff\x0f", 4);  // 268 million rows claimed
  }
  const std::string index_before = file_bytes(dir.path() / "GAMES.NDX");
  EXPECT_EQ(index_problems("GAMES.DBF", "GAMES.NDX", kMovesTable),
            std::vector<std::string>{"table: shorter than its record count"});
  EXPECT_FALSE(mend_index(table_engine, "GAMES.DBF", "GAMES.NDX", kMovesTable));
  EXPECT_EQ(file_bytes(dir.path() / "GAMES.NDX"), index_before);
}

}  // namespace
}  // namespace kly::movedb::testing

namespace kly::movedb::testing {
namespace {

// A database that goes away with its tables open (no CLOSEDB: a program leaving by an error)
// still writes back what its tables hold in the engine's caches, the index pages too: the next
// open finds the move, and both indexes in step with their tables.
TEST_F(MoveDbTest, ADatabaseThatGoesAwayWritesItsTablesBack) {
  open();
  ASSERT_EQ(add("e2", "e4"), 0);
  close();
  {
    RecordedMessages other_messages;
    Database other(table_engine, other_messages);
    other.paths = database_paths("GAMES");
    engine::ErrorFrame frame(table_engine, 0);
    ASSERT_EQ(frame.run([&] {
      OPENMOVES(other);
      OPENNOTES(other);
    }),
              0);
    Batch batch(other);  // the move stays in the engine's caches
    chess::MoveRecord d4 = move_on(game, "d2", "d4");
    ASSERT_EQ(ADDAMOVE(other, d4), 0);
  }
  EXPECT_EQ(index_problems("GAMES.DBF", "GAMES.NDX", kMovesTable), std::vector<std::string>{});
  EXPECT_EQ(index_problems("GAMES.TXT", "GAMES.NTX", kNotesTable), std::vector<std::string>{});
  open();
  EXPECT_EQ(messages.notices, std::vector<std::string>{}) << "an index was rebuilt";
  EXPECT_EQ(SCANALTS(db, game), 2) << "the move added before the database went away is stored";
}

}  // namespace
}  // namespace kly::movedb::testing
