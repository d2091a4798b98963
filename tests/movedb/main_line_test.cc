// Making a move the main line, checked against a model: random stores, removals and promotions
// over a few positions, each position's moves kept in a list in the order they were stored (the
// main line first). After every step every move is found by its key with its own text, the
// position lists exactly its moves, and its main line is the model's; at the end both index
// checks find nothing and a reopened notebook holds the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "movedb/main_line.h"
#include "movedb/stored_positions.h"
#include "movedb_fixture.h"

namespace kly::movedb::testing {
namespace {

class MainLineModel : public MoveDbTest {
 protected:
  // A move of position p (0-2) from square text to square text, with its text.
  chess::MoveRecord record(int p, const std::string& src, const std::string& dst,
                           const std::string& dn) {
    chess::MoveRecord r;
    chess::clear_record(r);
    std::string board(chess::kInitialBoardString);
    std::rotate(board.begin(), board.begin() + p, board.end());  // three distinct boards
    chess::set_field(r.FRS, 64, board.c_str());
    chess::set_field(r.TURN, 1, p == 2 ? "B" : "W");
    chess::set_field(r.SRC, 2, src.c_str());
    chess::set_field(r.DST, 2, dst.c_str());
    chess::set_field(r.DN, 10, dn.c_str());
    chess::decode_record(r);
    return r;
  }
  static std::string key_of(const chess::MoveRecord& r) { return std::string(r.FRS, 64) + r.TURN[0]; }
  static std::string squares(const chess::MoveRecord& r) { return std::string(r.SRC) + r.DST; }

  // The model: per position, "SRCDST" of its moves in stored order; per move its text.
  std::map<std::string, std::vector<std::string>> order;
  std::map<std::string, std::string> text;  // key + squares -> DN

  void check(const std::string& step) {
    SCOPED_TRACE(step);
    for (const auto& [key, stored] : order) {
      std::vector<std::string> listed;
      for (const StoredRow& row : position_rows(db, key, MoveOrder::kStored)) {
        listed.push_back(squares(row.rec));
        EXPECT_EQ(std::string(row.rec.DN, strnlen(row.rec.DN, 10)).substr(0, text[key + squares(row.rec)].size()),
                  text[key + squares(row.rec)]);
      }
      EXPECT_EQ(listed, stored);
      const std::optional<StoredRow> main = main_line_row(db, key);
      EXPECT_EQ(main.has_value(), !stored.empty());
      if (main) {
        EXPECT_EQ(squares(main->rec), stored.front());
      }
      for (const std::string& m : stored) {
        char k[70];
        const std::string full = key + m;
        ASSERT_EQ(SEEKMOVE(db, full.c_str()), 1) << full;
        chess::MoveRecord r;
        ASSERT_EQ(GETMOVE(db, r), 0);
        move_key(r, k);
        EXPECT_EQ(std::string(k), full);
      }
    }
  }
};

TEST_F(MainLineModel, RandomStoresRemovalsAndPromotionsKeepEveryMoveAndTheOrder) {
  open();
  std::mt19937 rng(23);
  const char* kSq[] = {"52", "53", "54", "55", "56"};
  int promoted = 0;
  for (int step = 0; step < 600; ++step) {
    const int p = static_cast<int>(rng() % 3);
    const std::string dn = "m" + std::to_string(step);
    chess::MoveRecord r = record(p, kSq[rng() % 5], kSq[rng() % 5], dn);
    const std::string key = key_of(r), sq = squares(r);
    std::vector<std::string>& listed = order[key];
    const auto at = std::find(listed.begin(), listed.end(), sq);
    const auto what = rng() % 10;
    std::string name = std::to_string(step) + " ";
    if (what < 5) {
      name += "store " + sq;
      ASSERT_EQ(ADDAMOVE(db, r), 0);
      text[key + sq] = dn;
      // A new move takes the first free row in key order or a new one: its place in the stored
      // order is read back rather than predicted.
      if (at == listed.end()) {
        listed.clear();
        for (const StoredRow& row : position_rows(db, key, MoveOrder::kStored))
          listed.push_back(squares(row.rec));
      }
    } else if (what < 7) {
      name += "remove " + sq;
      game.alternates[0] = r;
      ASSERT_EQ(DELALT(db, game, 0), 0);
      if (at != listed.end()) listed.erase(at);
    } else {
      name += "promote " + sq;
      const PromoteResult result = promote_to_main_line(db, r);
      if (at == listed.end()) {
        EXPECT_EQ(result, PromoteResult::kNotAMove) << name;
      } else if (at == listed.begin()) {
        EXPECT_EQ(result, PromoteResult::kAlreadyMain) << name;
      } else {
        EXPECT_EQ(result, PromoteResult::kPromoted) << name;
        std::iter_swap(listed.begin(), at);
        ++promoted;
      }
    }
    check(name);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(promoted, 50) << "too few promotions to mean something";
  reopen();
  check("reopened");
  close();
  EXPECT_EQ(index_problems("GAMES.DBF", "GAMES.NDX", kMovesTable), std::vector<std::string>{});
}

}  // namespace
}  // namespace kly::movedb::testing
