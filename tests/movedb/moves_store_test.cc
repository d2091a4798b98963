// Storing and listing moves: rows rewritten in place, free rows reused first, every alternate in
// key order (more than the screen's page of twelve), the other side's moves kept apart, missing
// notation written into the rows, a stored move's note kept when it is stored again, and the
// error lines.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "movedb_fixture.h"

namespace kly::movedb::testing {
namespace {

const char* kAfterE4 = "rnbqkbnrpppppppp                    P           PPPP PPPRNBQKBNR";

TEST_F(MoveDbTest, StoringAMoveTwiceRewritesItsRow) {
  open();
  chess::MoveRecord first = move_on(game, "e2", "e4");
  chess::set_field(first.DN, 10, "P-K4");
  ASSERT_EQ(add(first), 0);
  chess::MoveRecord again = move_on(game, "e2", "e4");
  chess::set_field(again.DN, 10, "P-K4");
  chess::set_field(again.AN, 6, "e4");
  again.flags = 0x40;  // a result stored over the move: every field is rewritten
  ASSERT_EQ(ADDAMOVE(db, again), 0);
  EXPECT_EQ(again.stored, 1);
  std::vector<RowText> rows = moves_rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].text, std::string(chess::kInitialBoardString) + "|W|55|41|P-K4      |e4    |P| |00040|00000");
  EXPECT_TRUE(messages.errors.empty());
  EXPECT_GE(messages.clears, 2);
}

TEST_F(MoveDbTest, StoringAMoveAgainKeepsItsNote) {
  open();
  chess::MoveRecord r = move_on(game, "e2", "e4");
  ASSERT_EQ(add(r), 0);
  std::memset(note.lines, ' ', sizeof note.lines);
  std::memcpy(note.lines[0], "the king's pawn", 15);
  ASSERT_EQ(SAVENOTE(db, r, note), 0);
  ASSERT_STREQ(r.NOTENUM, "00001");

  chess::MoveRecord typed = move_on(game, "e2", "e4");  // as typed again: no note number
  chess::set_field(typed.DN, 10, "P-K4");
  ASSERT_EQ(ADDAMOVE(db, typed), 0);
  EXPECT_STREQ(typed.NOTENUM, "00001");
  ASSERT_EQ(SCANALTS(db, game), 1);
  EXPECT_STREQ(alternates[0].NOTENUM, "00001");
  EXPECT_STREQ(alternates[0].DN, "P-K4      ");
  EXPECT_EQ(LOADNOTE(db, alternates[0], note), 1);
  EXPECT_EQ(std::string(note.lines[0], 15), "the king's pawn");
}

TEST_F(MoveDbTest, FreeRowsAreReusedFirstInKeyOrder) {
  open();
  for (const char* to : {"e3", "e4"}) ASSERT_EQ(add("e2", to), 0);
  ASSERT_EQ(add("d2", "d4"), 0);
  ASSERT_EQ(SCANALTS(db, game), 3);  // d2-d4 (54-40), e2-e3 (55-4b), e2-e4 (55-41) in key order
  EXPECT_EQ(alternates_listed(3), (std::vector<std::string>{"54-40", "55-41", "55-4b"}));
  // Free e2-e4 (row 4) and d2-d4 (row 5); "~" keys sort by the rest of the board string, which
  // is the same, then by squares: the d2-d4 row comes first.
  ASSERT_EQ(DELALT(db, game, 1), 0);
  ASSERT_EQ(DELALT(db, game, 0), 0);
  ASSERT_EQ(SCANALTS(db, game), 1);
  EXPECT_EQ(alternates_listed(1), (std::vector<std::string>{"55-4b"}));

  ASSERT_EQ(add("g1", "f3"), 0);
  std::vector<RowText> rows = moves_rows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[4].text.substr(0, 64), chess::kInitialBoardString);  // row 5 was d2-d4, now g1-f3
  EXPECT_EQ(rows[4].text.substr(65, 7), "W|61|4c");
  EXPECT_EQ(rows[3].text[0], '~');
  // The freed move stored again takes the last free row, and is listed again.
  ASSERT_EQ(add("e2", "e4"), 0);
  EXPECT_EQ(moves_rows().size(), 5u);
  ASSERT_EQ(SCANALTS(db, game), 3);
  EXPECT_EQ(alternates_listed(3), (std::vector<std::string>{"55-41", "55-4b", "61-4c"}));
  // With no free row left the table grows.
  ASSERT_EQ(add("b1", "c3"), 0);
  EXPECT_EQ(moves_rows().size(), 6u);
}

TEST_F(MoveDbTest, DeletingAMoveWithoutARowChangesNothing) {
  open();
  ASSERT_EQ(add("e2", "e4"), 0);
  alternates[0] = move_on(game, "d2", "d4");
  EXPECT_EQ(DELALT(db, game, 0), 0);
  for (int index : {-1, chess::kAlternatesSize}) EXPECT_EQ(DELALT(db, game, index), 0);
  EXPECT_EQ(SCANALTS(db, game), 1);
}

TEST_F(MoveDbTest, ListsEveryMoveOfThePositionAndSideInKeyOrder) {
  open();
  // Twenty moves for White in the start position, stored in scrambled order.
  const char* pawns = "hgfedcba";
  for (int i = 0; i < 8; ++i) {
    char from[3] = {pawns[i], '2', 0}, one[3] = {pawns[i], '3', 0}, two[3] = {pawns[i], '4', 0};
    ASSERT_EQ(add(from, two), 0);
    ASSERT_EQ(add(from, one), 0);
  }
  for (const char* m : {"g1h3", "b1a3", "g1f3", "b1c3"}) {
    std::string s(m);
    ASSERT_EQ(add(s.substr(0, 2).c_str(), s.substr(2).c_str()), 0);
  }
  // Black to move on a board seen by White's moves only; and Black's reply after e4.
  game.side = chess::kBlack;
  EXPECT_EQ(SCANALTS(db, game), 0);
  EXPECT_EQ(alternates[0].stored, 0);
  position(kAfterE4, chess::kBlack);
  ASSERT_EQ(add("e7", "e5"), 0);
  position(kAfterE4, chess::kWhite);
  EXPECT_EQ(SCANALTS(db, game), 0);

  position(chess::kInitialBoardString, chess::kWhite);
  ASSERT_EQ(SCANALTS(db, game), 20);
  std::vector<std::string> listed = alternates_listed(20);
  for (int i = 1; i < 20; ++i) EXPECT_LT(listed[i - 1], listed[i]) << i;
  EXPECT_EQ(listed.front(), "51-3d");  // a2-a4
  EXPECT_EQ(listed[11], "56-4c");      // f2-f3, the last of the screen's first page
  EXPECT_EQ(listed.back(), "61-4e");   // g1-h3
  for (int i = 0; i < 20; ++i) EXPECT_EQ(alternates[i].stored, 1) << i;
  EXPECT_EQ(alternates[20].stored, 0);

  position(kAfterE4, chess::kBlack);
  ASSERT_EQ(SCANALTS(db, game), 1);
  EXPECT_EQ(alternates_listed(1), (std::vector<std::string>{"23-37"}));
  EXPECT_EQ(alternates[1].stored, 0);
}

TEST_F(MoveDbTest, MissingNotationIsWrittenIntoTheRowAndKept) {
  open();
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    const char* dn;  // stored beforehand, or null
    const char* an;
    const char* want_dn;
    const char* want_an;
  } cases[] = {
      {"both missing", "g1", "f3", nullptr, nullptr, "N-KB3     ", "Nf3   "},
      {"algebraic missing", "e2", "e4", "P-K4", nullptr, "P-K4      ", "e4    "},
      {"descriptive missing", "b1", "c3", nullptr, "Nc3", "N-QB3     ", "Nc3   "},
      {"both there", "d2", "d4", "PAWN", "d4!", "PAWN      ", "d4!   "},
  };
  for (const Case& c : cases) {
    chess::MoveRecord r = move_on(game, c.from, c.to);
    if (c.dn) chess::set_field(r.DN, 10, c.dn);
    if (c.an) chess::set_field(r.AN, 6, c.an);
    ASSERT_EQ(add(r), 0);
  }
  ASSERT_EQ(SCANALTS(db, game), 4);
  // The notation filled in is committed: the table file holds it before the database is closed.
  std::ifstream file("GAMES.DBF", std::ios::binary);
  const std::string on_disk((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(on_disk.find(std::string(c.want_dn) + c.want_an), std::string::npos);
  }
  reopen();
  std::vector<RowText> rows = moves_rows();
  ASSERT_EQ(rows.size(), 6u);
  for (size_t i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rows[i + 2].text.substr(73, 17), std::string(c.want_dn) + "|" + c.want_an);
  }
}

}  // namespace
}  // namespace kly::movedb::testing
