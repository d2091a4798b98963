// A small database written through the routines, checked here through the engine and, when
// KLY_SAMPLE_DIR names a folder, copied there with the rows it must hold (expected.txt) so that
// an outside dBASE reader can check the same files (tests/scripts/movedb_xbase.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "movedb_fixture.h"

namespace kly::movedb::testing {
namespace {

namespace fs = std::filesystem;

const char* kAfterE4 = "rnbqkbnrpppppppp                    P           PPPP PPPRNBQKBNR";

TEST_F(MoveDbTest, SampleDatabaseRowsAndKeyOrder) {
  open("GAMES");
  auto store = [&](const char* from, const char* to, const char* dn, const char* an) {
    chess::MoveRecord r = move_on(game, from, to);
    chess::set_field(r.DN, 10, dn);
    chess::set_field(r.AN, 6, an);
    EXPECT_EQ(ADDAMOVE(db, r), 0);
    return r;
  };
  auto save_note = [&](chess::MoveRecord& r,
                       std::initializer_list<std::pair<int, const char*>> lines) {
    Note text;
    for (auto [i, line] : lines) std::memcpy(text.lines[i], line, std::strlen(line));
    EXPECT_EQ(SAVENOTE(db, r, text), 0);
  };
  chess::MoveRecord e4 = store("e2", "e4", "P-K4", "e4");
  store("g1", "f3", "N-KB3", "Nf3");
  position(kAfterE4, chess::kBlack);
  chess::MoveRecord e5 = store("e7", "e5", "P-K4", "e5");
  position(chess::kInitialBoardString, chess::kWhite);
  ASSERT_EQ(SCANALTS(db, game), 2);
  ASSERT_EQ(DELALT(db, game, 1), 0);  // g1-f3 (61-4c) after e2-e4 (55-41)
  save_note(e4, {{0, "open game"}, {2, "centre"}});
  save_note(e5, {{0, "reply"}});

  const std::string start = chess::kInitialBoardString;
  const std::vector<std::string> moves_want = {
      header_row('W', "00002"),
      header_row('B'),
      start + "|W|55|41|P-K4      |e4    |P| |00000|00001",
      "~" + start.substr(1) + "|W|61|4c|N-KB3     |Nf3   |N| |00000|00000",
      std::string(kAfterE4) + "|B|23|37|P-K4      |e5    |p| |00000|00002",
  };
  const std::vector<std::string> notes_want = {
      "00000|0|" + std::string(30, ' '),
      "00001|0|open game                     ",
      "00001|2|centre                        ",
      "00002|0|reply                         ",
  };
  EXPECT_EQ(texts(moves_rows()), moves_want);
  EXPECT_EQ(texts(notes_rows()), notes_want);
  // Key order is the byte order of the key fields (the first 69 or 6 characters of a row).
  auto key_sorted = [](std::vector<std::string> rows, size_t key_chars) {
    std::stable_sort(rows.begin(), rows.end(), [&](const std::string& a, const std::string& b) {
      auto key = [&](const std::string& r) {
        std::string k = r;
        k.erase(std::remove(k.begin(), k.end(), '|'), k.end());
        return k.substr(0, key_chars);
      };
      return key(a) < key(b);
    });
    return rows;
  };
  EXPECT_EQ(texts(moves_rows(true)), key_sorted(moves_want, 69));
  EXPECT_EQ(texts(notes_rows(true)), key_sorted(notes_want, 6));
  close();

  const char* out = std::getenv("KLY_SAMPLE_DIR");
  if (out == nullptr) return;
  for (const char* f : {"GAMES.DBF", "GAMES.NDX", "GAMES.TXT", "GAMES.NTX"})
    fs::copy_file(dir.path() / f, fs::path(out) / f, fs::copy_options::overwrite_existing);
  std::ofstream want(fs::path(out) / "expected.txt");
  for (const std::string& r : moves_want) want << "moves|" << r << "\n";
  for (const std::string& r : notes_want) want << "notes|" << r << "\n";
}

}  // namespace
}  // namespace kly::movedb::testing
