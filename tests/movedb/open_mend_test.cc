// What a stopped program (a kill, a power cut) can leave in the files, found and mended when the
// database is opened, each mend told in one line: a record count ahead of the file, whole records
// past the count, a record cut short at the end (moved to a side file), an index header that
// claims pages its file lacks (rebuilt, the old file kept as .bad), leftover temporary files.
// After the mend the database opens without a word, its indexes walk clean and it takes moves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "engine/error_codes.h"
#include "movedb_fixture.h"
#include "support/faulty_file_system.h"

namespace kly::movedb::testing {
namespace {

namespace fs = std::filesystem;

uint32_t le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}
void put_le32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

constexpr size_t kMovesHeader = 353, kMovesRecord = 98, kNotesHeader = 129, kNotesRecord = 37;

// Damage on the files of GAMES, as a stop at the wrong moment leaves them.
void count_plus(const std::string& table, uint32_t more) {
  std::string b = bytes_of(table);
  put_le32(b, 4, le32(b, 4) + more);
  write_bytes(table, b);
}
// The last record is written but the count does not know it (and neither does the index).
void record_past_count(const std::string& table) {
  std::string b = bytes_of(table);
  std::string record = b.substr(b.size() - kMovesRecord);
  record[1] = 'Z';  // another position: a key of its own
  write_bytes(table, b + record);
}
void append_bytes(const std::string& file, const std::string& bytes) {
  write_bytes(file, bytes_of(file) + bytes);
}
void index_pages_plus(const std::string& index, uint32_t more) {
  std::string b = bytes_of(index);
  put_le32(b, 4, le32(b, 4) + more);
  write_bytes(index, b);
}

class OpenMendTest : public MoveDbTest {
 protected:
  // GAMES with four moves and a note of two lines.
  void make_games() {
    open();
    for (const char* to : {"e3", "e4"}) ASSERT_EQ(add("e2", to), 0);
    ASSERT_EQ(add("g1", "f3"), 0);
    ASSERT_EQ(add("b1", "c3"), 0);
    chess::MoveRecord r = move_on(game, "e2", "e4");
    std::memset(note.lines, ' ', sizeof note.lines);
    std::memcpy(note.lines[0], "kept", 4);
    std::memcpy(note.lines[1], "note", 4);
    ASSERT_EQ(SAVENOTE(db, r, note), 0);
    close();
    messages.notices.clear();
  }
};

TEST_F(OpenMendTest, WhatAStopLeavesIsMendedWithOneLineEach) {
  const std::string gone_part = std::string(40, 'x');
  struct Case {
    const char* name;
    std::function<void()> damage;
    std::vector<std::string> notices;
    size_t moves_rows, notes_rows;          // rows after the mend
    std::set<std::string> extra_files;      // beside the four files after the mend
    std::string part;                       // bytes expected in GAMES.DBF.part
    bool no_links = false;  // opened where files get no second name (the old index is copied)
  } cases[] = {
      {"count one ahead of the records", [] { count_plus("GAMES.DBF", 1); },
       {"GAMES.DBF mended after a stop: record count 7 set to the 6 whole records the file "
        "holds."},
       6, 3, {}, ""},
      {"count ahead with half a record written",
       [] {
         count_plus("GAMES.DBF", 1);
         append_bytes("GAMES.DBF", std::string(kMovesRecord / 2, ' '));
       },
       {"GAMES.DBF mended after a stop: record count 7 set to the 6 whole records the file "
        "holds; 49 bytes after the last record moved to GAMES.DBF.part."},
       6, 3, {"GAMES.DBF.part"}, std::string(kMovesRecord / 2, ' ')},
      {"a whole record past the count",
       [] { record_past_count("GAMES.DBF"); },
       {"GAMES.DBF mended after a stop: record count 6 set to the 7 whole records the file holds.",
        "GAMES.NDX did not match GAMES.DBF: rebuilt from it, the old file kept as GAMES.NDX.bad."},
       7, 3, {"GAMES.NDX.bad"}, ""},
      {"the last record inside the count never written (zeros)",
       [] {
         std::string b = bytes_of("GAMES.DBF");
         std::fill(b.end() - kMovesRecord, b.end(), '\0');
         write_bytes("GAMES.DBF", b);
       },
       {"GAMES.DBF mended after a stop: record count 6 set to 5, record 6 never written whole; "
        "98 bytes after the last record moved to GAMES.DBF.part.",
        "GAMES.NDX did not match GAMES.DBF: rebuilt from it, the old file kept as GAMES.NDX.bad."},
       5, 3, {"GAMES.DBF.part", "GAMES.NDX.bad"}, std::string(kMovesRecord, '\0')},
      {"a record inside the count torn, the one after it whole",
       [] {
         std::string b = bytes_of("GAMES.DBF");
         const size_t torn = b.size() - 2 * kMovesRecord;
         std::fill(b.begin() + static_cast<long>(torn + 40), b.begin() + static_cast<long>(torn + kMovesRecord), '\0');
         write_bytes("GAMES.DBF", b);
       },
       {"GAMES.DBF mended after a stop: record count 6 set to 4, record 5 never written whole; "
        "196 bytes after the last record moved to GAMES.DBF.part.",
        "GAMES.NDX did not match GAMES.DBF: rebuilt from it, the old file kept as GAMES.NDX.bad."},
       4, 3, {"GAMES.DBF.part", "GAMES.NDX.bad"}, ""},
      {"a record past the count with its flag but not the rest",
       [] {
         std::string b = bytes_of("GAMES.DBF");
         write_bytes("GAMES.DBF", b + " " + std::string(kMovesRecord - 1, '\0'));
       },
       {"GAMES.DBF mended after a stop: 98 bytes after the last record moved to GAMES.DBF.part."},
       6, 3, {"GAMES.DBF.part"}, ""},
      {"a cut record after the last one", [&] { append_bytes("GAMES.DBF", gone_part); },
       {"GAMES.DBF mended after a stop: 40 bytes after the last record moved to GAMES.DBF.part."},
       6, 3, {"GAMES.DBF.part"}, gone_part},
      {"a cut record after one an earlier stop left",
       [&] {
         write_bytes("GAMES.DBF.part", "earlier");
         append_bytes("GAMES.DBF", gone_part);
       },
       {"GAMES.DBF mended after a stop: 40 bytes after the last record moved to GAMES.DBF.part."},
       6, 3, {"GAMES.DBF.part"}, "earlier" + gone_part},
      {"a cut notes row", [] { append_bytes("GAMES.TXT", "00009"); },
       {"GAMES.TXT mended after a stop: 5 bytes after the last record moved to GAMES.TXT.part."},
       6, 3, {"GAMES.TXT.part"}, ""},
      {"index header claims two pages more", [] { index_pages_plus("GAMES.NDX", 2); },
       {"GAMES.NDX did not match GAMES.DBF: rebuilt from it, the old file kept as GAMES.NDX.bad."},
       6, 3, {"GAMES.NDX.bad"}, ""},
      {"notes index header claims a page more", [] { index_pages_plus("GAMES.NTX", 1); },
       {"GAMES.NTX did not match GAMES.TXT: rebuilt from it, the old file kept as GAMES.NTX.bad."},
       6, 3, {"GAMES.NTX.bad"}, ""},
      {"an index rebuilt where files get no second name",
       [] { index_pages_plus("GAMES.NDX", 2); },
       {"GAMES.NDX did not match GAMES.DBF: rebuilt from it, the old file kept as GAMES.NDX.bad."},
       6, 3, {"GAMES.NDX.bad"}, "", true},
      {"temporary files of a stopped rebuild and creation",
       [] {
         write_bytes("GAMES.NDX.new", "half an index");
         write_bytes("GAMES.DBF.tmp", "half a table");
         write_bytes("GAMES.NTX.new", "half an index");
       },
       {"GAMES.DBF.tmp: temporary file left by a stopped program removed.",
        "GAMES.NDX.new: temporary file left by a stopped program removed.",
        "GAMES.NTX.new: temporary file left by a stopped program removed."},
       6, 3, {}, ""},
      {"an end-of-file byte another program wrote is no damage",
       [] { append_bytes("GAMES.DBF", "\x1a"); }, {}, 6, 3, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
    make_games();
    test::FaultyFileSystem no_links;
    no_links.refuse_links();
    test::FilesInPlace in_place(table_engine, c.no_links ? no_links : engine::posix_file_system());
    c.damage();
    const std::string old_index = bytes_of("GAMES.NDX");
    const std::string old_notes_index = bytes_of("GAMES.NTX");
    open();
    EXPECT_EQ(messages.notices, c.notices);
    EXPECT_EQ(moves_rows().size(), c.moves_rows);
    EXPECT_EQ(moves_rows(true).size(), c.moves_rows);
    EXPECT_EQ(notes_rows(true).size(), c.notes_rows);
    // The note is whole and the database takes a new move at the end of the table.
    chess::MoveRecord e4 = move_on(game, "e2", "e4");
    char key[70];
    move_key(e4, key);
    ASSERT_EQ(SEEKMOVE(db, key), 1);
    ASSERT_EQ(GETMOVE(db, e4), 0);
    ASSERT_EQ(LOADNOTE(db, e4, note), 1);
    EXPECT_EQ(std::string(note.lines[1], 4), "note");
    ASSERT_EQ(add("d2", "d4"), 0);
    close();
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(dir.path())) files.insert(e.path().filename());
    std::set<std::string> expected = {"GAMES.DBF", "GAMES.NDX",       "GAMES.TXT",
                                      "GAMES.NTX", "GAMES.NDX.clean", "GAMES.NTX.clean"};
    expected.insert(c.extra_files.begin(), c.extra_files.end());
    EXPECT_EQ(files, expected);
    if (!c.part.empty()) {
      EXPECT_EQ(bytes_of("GAMES.DBF.part"), c.part);
    }
    if (c.extra_files.count("GAMES.NDX.bad")) {
      EXPECT_TRUE(bytes_of("GAMES.NDX.bad") == old_index) << "GAMES.NDX.bad is not the old index";
    }
    if (c.extra_files.count("GAMES.NTX.bad")) {
      EXPECT_TRUE(bytes_of("GAMES.NTX.bad") == old_notes_index) << "GAMES.NTX.bad is not the old index";
    }
    // Records and count agree: the table is its header and whole records.
    const std::string table = bytes_of("GAMES.DBF");
    EXPECT_EQ(table.size() - kMovesHeader, le32(table, 4) * kMovesRecord);
    const std::string notes = bytes_of("GAMES.TXT");
    EXPECT_EQ(notes.size() - kNotesHeader, le32(notes, 4) * kNotesRecord);
    EXPECT_EQ(index_problems("GAMES.DBF", "GAMES.NDX", kMovesTable), std::vector<std::string>{});
    EXPECT_EQ(index_problems("GAMES.TXT", "GAMES.NTX", kNotesTable), std::vector<std::string>{});
    // Mended for good: the next opening finds nothing.
    messages.notices.clear();
    open();
    EXPECT_EQ(messages.notices, std::vector<std::string>{});
    close();
  }
}

// A table that is not a table of this database is refused with its name and the problem, and
// nothing is written to it.
TEST_F(OpenMendTest, AnUnusableTableIsRefusedAndLeftAsItIs) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    std::string problem;
  } cases[] = {
      {"not a table", [](std::string& b) { b[0] = 0x05; }, "GAMES.DBF: not a table file"},
      {"cut inside its header", [](std::string& b) { b.resize(200); },
       "GAMES.DBF: cut short inside its header"},
      {"shorter than a header", [](std::string& b) { b.resize(10); },
       "GAMES.DBF: shorter than a table header"},
      {"record length changed", [](std::string& b) { b[10] = 99; },
       "GAMES.DBF: record length 99 is not 98"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
    make_games();
    count_plus("GAMES.DBF", 1);  // damage that would be mended in a usable table
    std::string b = bytes_of("GAMES.DBF");
    c.damage(b);
    write_bytes("GAMES.DBF", b);
    const std::string index = bytes_of("GAMES.NDX");
    engine::ErrorFrame frame(db.engine, 0);
    EXPECT_EQ(frame.run([&] { OPENMOVES(db); }), engine::kErrBadHeader);
    ASSERT_NE(frame.message(), nullptr);
    EXPECT_EQ(std::string(frame.message()), c.problem);
    EXPECT_EQ(bytes_of("GAMES.DBF"), b);
    EXPECT_EQ(bytes_of("GAMES.NDX"), index);
    EXPECT_EQ(messages.notices, std::vector<std::string>{});
    close();
  }
}

// An index whose header is damaged cannot be rebuilt under its own key: it is refused with its
// name and the problem, and neither it nor its table is written.
TEST_F(OpenMendTest, AnIndexWithADamagedHeaderIsRefused) {
  make_games();
  std::string index = bytes_of("GAMES.NDX");
  index.replace(12, 2, std::string(2, '\0'));  // key length 0
  write_bytes("GAMES.NDX", index);
  engine::ErrorFrame frame(db.engine, 0);
  EXPECT_EQ(frame.run([&] { OPENMOVES(db); }), engine::kErrBadIndex);
  ASSERT_NE(frame.message(), nullptr);
  EXPECT_EQ(std::string(frame.message()).rfind("GAMES.NDX: damaged header: ", 0), 0u)
      << frame.message();
  EXPECT_TRUE(bytes_of("GAMES.NDX") == index);
  EXPECT_FALSE(fs::exists("GAMES.NDX.bad"));
  close();
}

}  // namespace
}  // namespace kly::movedb::testing
