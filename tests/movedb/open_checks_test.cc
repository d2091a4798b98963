// The checks at open that can refuse a notebook run before anything is written: a refused
// notebook's folder is byte for byte what it was, whatever a stopped program left in it that a
// usable notebook would have mended. And records whose flag is none of a record's are mended
// like other damage: kept whole in the side file, freed, told in one line, never shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "engine/engine.h"
#include "engine/error_codes.h"
#include "movedb/database_open.h"
#include "movedb_fixture.h"
#include "support/faulty_file_system.h"

namespace kly::movedb::testing {
namespace {

namespace fs = std::filesystem;

void put_le16(std::string& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
void put_le32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}
uint32_t le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

constexpr size_t kMovesHeader = 353, kMovesRecord = 98, kNotesHeader = 129, kNotesRecord = 37;

// Every file of the folder with its bytes.
std::map<std::string, std::string> folder() {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(fs::current_path()))
    files[e.path().filename().string()] = bytes_of(e.path().string());
  return files;
}

// A notebook GAMES in a folder of its own, opened and closed through an engine of its own.
class OpenChecks : public ::testing::Test {
 protected:
  OpenChecks() : db(engine, messages) {
    game.moves = moves;
    game.alternates = alternates;
    for (chess::MoveRecord& r : moves) chess::clear_record(r);
    for (chess::MoveRecord& r : alternates) chess::clear_record(r);
    chess::board_from_string(game.board, chess::kInitialBoardString);
    db.paths = database_paths("GAMES");
  }
  ~OpenChecks() override { close_database(db); }

  bool open(DbError* error = nullptr) {
    return open_database(db, game, false, error) == OpenResult::kOpen;
  }
  // GAMES with three moves (rows 3-5 after the two header rows) and a note of one line on e4.
  void make_games() {
    for (const auto& e : fs::directory_iterator(fs::current_path())) fs::remove(e.path());
    ASSERT_EQ(open_database(db, game, true, nullptr), OpenResult::kOpen);
    for (const char* move : {"e2e3", "e2e4", "g1f3"}) {
      const std::string m = move;
      chess::MoveRecord r = move_on(game, m.substr(0, 2).c_str(), m.substr(2).c_str());
      ASSERT_EQ(ADDAMOVE(db, r), 0);
    }
    Note note;
    std::memset(note.lines, ' ', sizeof note.lines);
    std::memcpy(note.lines[0], "kept", 4);
    chess::MoveRecord e4 = move_on(game, "e2", "e4");
    ASSERT_EQ(SAVENOTE(db, e4, note), 0);
    ASSERT_TRUE(close_database(db));
    messages.notices.clear();
  }

  kly::test::TempCwd dir;
  engine::Engine engine;
  RecordedMessages messages;
  Database db;
  chess::MoveRecord moves[chess::kMoveListSize];
  chess::MoveRecord alternates[chess::kAlternatesSize];
  chess::GameState game;
};

// Each damage is refused with words that name it, and nothing in the folder changes: not the
// table, not its index, not the leftovers of a stopped program (a half-built index, a journal, a
// count one ahead with a cut record) that a usable notebook would have mended.
TEST_F(OpenChecks, ARefusedNotebookIsLeftAsItWasFound) {
  struct Case {
    const char* name;
    const char* file;
    std::function<void(std::string&)> damage;
    uint16_t code;
    std::string message;
  };
  const std::string blank_key(64, ' ');
  const Case cases[] = {
      {"header length one more", "GAMES.DBF",
       [](std::string& b) { put_le16(b, 8, kMovesHeader + 1); }, engine::kErrBadHeader,
       "GAMES.DBF: header length 354 is not 353"},
      {"header length a descriptor more", "GAMES.DBF",
       [](std::string& b) { put_le16(b, 8, kMovesHeader + 32); }, engine::kErrBadHeader,
       "GAMES.DBF: header length 385 is not 353"},
      {"header length a descriptor less", "GAMES.DBF",
       [](std::string& b) { put_le16(b, 8, kMovesHeader - 32); }, engine::kErrBadHeader,
       "GAMES.DBF: fields are not those of this table"},
      {"header length beyond the file", "GAMES.DBF", [](std::string& b) { put_le16(b, 8, 60000); },
       engine::kErrBadHeader, "GAMES.DBF: cut short inside its header"},
      {"version byte", "GAMES.DBF", [](std::string& b) { b[0] = 0x00; }, engine::kErrBadHeader,
       "GAMES.DBF: not a table file"},
      {"record length", "GAMES.DBF", [](std::string& b) { b[10] = 97; }, engine::kErrBadHeader,
       "GAMES.DBF: record length 97 is not 98"},
      {"a field's name", "GAMES.DBF", [](std::string& b) { b[32] = 'X'; }, engine::kErrBadHeader,
       "GAMES.DBF: fields are not those of this table"},
      {"a field's width", "GAMES.DBF", [](std::string& b) { b[32 + 16] = 63; },
       engine::kErrBadHeader, "GAMES.DBF: fields are not those of this table"},
      {"the terminator", "GAMES.DBF", [](std::string& b) { b[kMovesHeader - 1] = ' '; },
       engine::kErrBadHeader, "GAMES.DBF: fields are not those of this table"},
      {"the notes table's header length", "GAMES.TXT",
       [](std::string& b) { put_le16(b, 8, kNotesHeader + 2); }, engine::kErrBadHeader,
       "GAMES.TXT: header length 131 is not 129"},
      {"the White header row's position", "GAMES.DBF",
       [](std::string& b) { b[kMovesHeader + 1] = 'r'; }, kErrNoWhiteHeader,
       "GAMES.DBF: its header row for White is missing or damaged"},
      {"the Black header row's side", "GAMES.DBF",
       [](std::string& b) { b[kMovesHeader + kMovesRecord + 65] = 'X'; }, kErrNoBlackHeader,
       "GAMES.DBF: its header row for Black is missing or damaged"},
      {"the White header row's flag", "GAMES.DBF",
       [](std::string& b) { b[kMovesHeader] = '\xDF'; }, kErrNoWhiteHeader,
       "GAMES.DBF: its header row for White is missing or damaged"},
      {"an index of another key", "GAMES.NDX", [](std::string& b) { b[24] = 'X'; },
       engine::kErrBadIndex, "GAMES.NDX: its key is not FRS+TURN+SRC+DST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_games();
    if (HasFatalFailure()) return;
    // What a stop leaves, which a usable notebook mends.
    for (const char* table : {"GAMES.DBF", "GAMES.TXT"}) {
      std::string b = bytes_of(table);
      put_le32(b, 4, le32(b, 4) + 1);
      write_bytes(table, b + "cut");
    }
    write_bytes("GAMES.NDX.new", "half an index");
    write_bytes("GAMES.DBF.journal", std::string(600, 'j'));
    std::string b = bytes_of(c.file);
    c.damage(b);
    write_bytes(c.file, b);
    const std::map<std::string, std::string> before = folder();

    DbError error;
    EXPECT_FALSE(open(&error));
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(describe(error, "Error").find("Unknown exception"), std::string::npos)
        << describe(error, "Error");
    EXPECT_TRUE(folder() == before) << "the refused notebook was written";
    EXPECT_EQ(messages.notices, std::vector<std::string>{});
  }
}

// A record of the count whose flag is none of " ", "*", "+", "-" is kept whole in NAME.part,
// freed (it shows as no move or note, and export walks no such row), and told in one line; the
// index is rebuilt to match, and the next open finds nothing. Valid flags are left alone. A zero
// byte within the last commit's reach is a record the disk never received (a power cut): the
// count ends before it, and it and the records after it (of the same unfinished commit) go to
// NAME.part together.
TEST_F(OpenChecks, ARecordWithAFlagNoRecordHasIsKeptAsideAndFreed) {
  struct Case {
    const char* name;
    const char* table;
    size_t header, record_length;
    uint32_t record;  // 1-based
    char flag;
    size_t moves, notes;  // rows that show as moves (not free, not header rows) and notes after
    std::vector<std::string> notices;
    bool cut = false;  // the count cut before the record, it and the rest kept aside
  };
  const Case cases[] = {
      {"a zero flag on a move: never written", "GAMES.DBF", kMovesHeader, kMovesRecord, 4, '\0',
       1, 1,
       {"GAMES.DBF mended after a stop: record count 5 set to 3, record 4 never written whole; " +
            std::to_string(2 * kMovesRecord) + " bytes after the last record moved to GAMES.DBF.part.",
        "GAMES.NDX did not match GAMES.DBF: rebuilt from it, the old file kept as GAMES.NDX.bad."},
       true},
      {"an end-of-file byte as a move's flag", "GAMES.DBF", kMovesHeader, kMovesRecord, 3, '\x1A',
       2, 1,
       {"GAMES.DBF mended: 1 record (3) with a flag that is not a record's moved to "
        "GAMES.DBF.part and freed.",
        "GAMES.NDX did not match GAMES.DBF: rebuilt from it, the old file kept as GAMES.NDX.bad."}},
      {"0xDF as the last move's flag", "GAMES.DBF", kMovesHeader, kMovesRecord, 5, '\xDF', 2, 1,
       {"GAMES.DBF mended: 1 record (5) with a flag that is not a record's moved to "
        "GAMES.DBF.part and freed.",
        "GAMES.NDX did not match GAMES.DBF: rebuilt from it, the old file kept as GAMES.NDX.bad."}},
      {"a letter as a note row's flag", "GAMES.TXT", kNotesHeader, kNotesRecord, 2, 'N', 3, 0,
       {"GAMES.TXT mended: 1 record (2) with a flag that is not a record's moved to "
        "GAMES.TXT.part and freed.",
        "GAMES.NTX did not match GAMES.TXT: rebuilt from it, the old file kept as GAMES.NTX.bad."}},
      {"a deleted move is no damage", "GAMES.DBF", kMovesHeader, kMovesRecord, 4, '*', 3, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_games();
    if (HasFatalFailure()) return;
    std::string b = bytes_of(c.table);
    const size_t at = c.header + (c.record - 1) * c.record_length;
    b[at] = c.flag;
    const std::string damaged = b.substr(at, c.record_length);
    write_bytes(c.table, b);
    const std::string size_before = std::to_string(b.size());

    ASSERT_TRUE(open());
    EXPECT_EQ(messages.notices, c.notices);
    size_t moves_shown = 0, notes_shown = 0;
    for (const RowText& r : table_rows(*db.moves, true))
      if (r.text[0] != kFreeMark && r.text[0] != ' ' && r.text[0] != '*') ++moves_shown;
    for (const RowText& r : table_rows(*db.notes, true))
      if (r.text[0] != kFreeMark && r.text.compare(0, 5, "00000") != 0) ++notes_shown;
    if (c.flag != '*') {
      EXPECT_EQ(moves_shown, c.moves);
      EXPECT_EQ(notes_shown, c.notes);
    }
    ASSERT_TRUE(close_database(db));
    const std::string part = std::string(c.table) + ".part";
    if (c.notices.empty()) {
      EXPECT_FALSE(fs::exists(part));
      EXPECT_EQ(bytes_of(c.table).substr(at, c.record_length), damaged);
    } else if (c.cut) {
      EXPECT_TRUE(bytes_of(part) == b.substr(at)) << "the records from it on are kept whole";
      const std::string now = bytes_of(c.table);
      EXPECT_EQ(now.size(), at) << "the table ends before the record";
      EXPECT_EQ(now.substr(8), b.substr(8, at - 8)) << "only the count (bytes 4-7) changed";
    } else {
      EXPECT_TRUE(bytes_of(part) == damaged) << "the record is kept whole";
      const std::string now = bytes_of(c.table);
      EXPECT_EQ(std::to_string(now.size()), size_before) << "no record is cut from the table";
      EXPECT_EQ(now[at], ' ');
      EXPECT_EQ(now[at + 1], kFreeMark);
    }
    EXPECT_EQ(index_problems("GAMES.DBF", "GAMES.NDX", kMovesTable, engine.files()),
              std::vector<std::string>{});
    EXPECT_EQ(index_problems("GAMES.TXT", "GAMES.NTX", kNotesTable, engine.files()),
              std::vector<std::string>{});
    // Mended for good.
    messages.notices.clear();
    ASSERT_TRUE(open());
    EXPECT_EQ(messages.notices, std::vector<std::string>{});
    ASSERT_TRUE(close_database(db));
  }
}

// The mends at open agree with one another: what one leaves, the next open finds sound. A count
// far past the file's end over a record with a bad flag and one holding a zero byte (the last
// whole records are still read for bytes the disk never received), and a record freed for its
// flag keeps no zero byte that a later open would take for one never written.
TEST_F(OpenChecks, WhatTheMendsLeaveTheNextOpenFindsSound) {
  const struct {
    const char* name;
    uint32_t zero_record;  // 0: none
    size_t zero_at;
  } cases[] = {{"a bad flag with zero bytes in its record", 0, 0},
               {"a bad flag and a zero byte in a later record", 5, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make_games();
    if (HasFatalFailure()) return;
    std::string b = bytes_of("GAMES.DBF");
    const size_t fourth = kMovesHeader + 3 * kMovesRecord;
    b[fourth] = '\x1A';
    if (c.zero_record == 0) {
      b[fourth + 3] = '\0';
      b[fourth + 9] = '\0';
    } else {
      b[kMovesHeader + (c.zero_record - 1) * kMovesRecord + c.zero_at] = '\0';
    }
    b[4] = '\x20';  // the count: 20,000 records
    b[5] = '\x4E';
    b[6] = b[7] = '\0';
    write_bytes("GAMES.DBF", b);
    ASSERT_TRUE(open());
    EXPECT_FALSE(messages.notices.empty());
    ASSERT_TRUE(close_database(db));
    EXPECT_EQ(bytes_of("GAMES.DBF").find('\0', kMovesHeader), std::string::npos)
        << "a zero byte left among the records";
    messages.notices.clear();
    ASSERT_TRUE(open());
    EXPECT_EQ(messages.notices, std::vector<std::string>{});
    ASSERT_TRUE(close_database(db));
  }
}

// A new notebook's tables are built under working names; a failure there names the notebook's
// file it was to become, never the working file the user has never heard of.
TEST(NewNotebookErrors, AFailureWhileBuildingNamesTheNotebooksFile) {
  const std::pair<test::FileCall, test::Fault> cases[] = {
      {test::FileCall::kCreate, test::Fault::kIoError},
      {test::FileCall::kWrite, test::Fault::kNoSpace},
      {test::FileCall::kSync, test::Fault::kIoError}};
  for (long nth = 1; nth <= 4; ++nth) {
    for (const auto& [call, fault] : cases) {
      SCOPED_TRACE(std::string(test::file_call_name(call)) + " #" + std::to_string(nth) + ": " +
                   test::fault_name(fault));
      kly::test::TempCwd dir;
      test::FaultyFileSystem files;
      engine::Engine engine(files);
      RecordedMessages messages;
      Database db(engine, messages);
      chess::MoveRecord moves[chess::kMoveListSize], alternates[chess::kAlternatesSize];
      chess::GameState game;
      game.moves = moves;
      game.alternates = alternates;
      for (chess::MoveRecord& r : moves) chess::clear_record(r);
      chess::board_from_string(game.board, chess::kInitialBoardString);
      db.paths = database_paths("GAMES");
      files.fail(call, nth, fault);
      DbError error;
      const OpenResult result = open_database(db, game, true, &error);
      close_database(db);
      ASSERT_TRUE(files.fault_hit());
      ASSERT_EQ(result, OpenResult::kFailed);
      const std::string told = describe(error);
      EXPECT_EQ(told.find(".tmp"), std::string::npos) << told;
      EXPECT_EQ(told.find(".TMP"), std::string::npos) << told;
      if (told.find(':') != std::string::npos) {
        EXPECT_NE(told.find("GAMES."), std::string::npos) << told;
      }
    }
  }
}

}  // namespace
}  // namespace kly::movedb::testing
