// Making a stored move the main line of its position: export takes it as the main continuation,
// the book gives it the greatest weight and lookup lists it first, and a reopened notebook keeps
// the new order; the moves, their notes and every other position are as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chess/polyglot_keys.h"
#include "exchange/book.h"
#include "exchange/exporter.h"
#include "exchange/lookup.h"
#include "exchange/notebook_fixture.h"
#include "movedb/main_line.h"
#include "movedb/stored_positions.h"
#include "support/temp_cwd.h"

namespace kly::exchange {
namespace {

// Black's three answers to 1. e4, each with a note, and White's two answers to 1... c5.
constexpr const char* kGames =
    "[Event \"one\"]\n\n1. e4 {King pawn} e5 {open} (1... c5 {Sicilian} 2. Nf3 {usual} (2. c3 "
    "{Alapin})) (1... e6 {French}) 2. Nf3 *\n";

std::string trimmed(const char* text) {
  std::string s(text);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The destination square of a book move ("e6").
std::string book_destination(uint16_t move) {
  return std::string(1, static_cast<char>('a' + (move & 7))) +
         static_cast<char>('1' + ((move >> 3) & 7));
}

// What the three readers of the stored order see at the position after a line.
struct OrderSeen {
  std::string export_text;          // the whole export, its lines joined by blanks
  std::vector<std::string> lookup;  // lookup's moves in their order
  std::string heaviest;             // the book move with the greatest weight, by destination
};

OrderSeen seen(testing::TestNotebook& nb, const std::string& line) {
  OrderSeen out;
  ExportStats stats;
  out.export_text = export_tree(nb.db(), ExportOptions{}, "rep", stats);
  std::replace(out.export_text.begin(), out.export_text.end(), '\n', ' ');
  chess::Position pos;
  std::vector<chess::MoveRecord> given;
  std::string error;
  EXPECT_TRUE(position_of_line(line, pos, given, error)) << error;
  for (const LookupMove& m : lookup_position(nb.db(), pos, given, 10).moves)
    out.lookup.push_back(m.algebraic);
  BookStats book_stats;
  unsigned best = 0;
  for (const BookEntry& e : make_book(nb.db(), book_stats)) {
    if (e.key != chess::polyglot_key(pos) || e.weight <= best) continue;
    best = e.weight;
    out.heaviest = book_destination(e.move);
  }
  return out;
}

// The stored row of a move (by its algebraic text) at the position after a line.
chess::MoveRecord stored(testing::TestNotebook& nb, const std::string& line, const char* an) {
  chess::Position pos;
  std::vector<chess::MoveRecord> given;
  std::string error;
  EXPECT_TRUE(position_of_line(line, pos, given, error)) << error;
  for (const movedb::StoredRow& row : movedb::position_rows(
           nb.db(), movedb::position_key(pos.board, pos.side), movedb::MoveOrder::kStored))
    if (trimmed(row.rec.AN) == an) return row.rec;
  ADD_FAILURE() << "no stored " << an << " after " << line;
  return {};
}

// Every live row as "key AN DN note number", sorted: what promoting must leave unchanged.
std::vector<std::string> rows_unordered(testing::TestNotebook& nb) {
  std::vector<std::string> out;
  for (const movedb::StoredRow& r : movedb::every_row(nb.db()))
    out.push_back(std::string(r.rec.FRS, 65) + r.rec.SRC + r.rec.DST + r.rec.AN + r.rec.DN +
                  r.rec.NOTENUM);
  std::sort(out.begin(), out.end());
  return out;
}

class MainLine : public ::testing::Test {
 protected:
  test::TempCwd cwd_;
};

TEST_F(MainLine, ExportBookAndLookupFollowThePromotedMove) {
  struct Case {
    const char* name;
    const char* line;      // the position
    const char* promoted;  // the move made the main line
    movedb::PromoteResult result;
    std::vector<std::string> lookup;  // lookup's order afterwards
    const char* heaviest;
    const char* export_text;  // the game as exported afterwards
  };
  const Case cases[] = {
      {"a side line becomes the main line, the old main line takes its place", "e4", "e6",
       movedb::PromoteResult::kPromoted, {"e6", "c5", "e5"}, "e6",
       "1. e4 {King pawn} 1... e6 {French} (1... c5 {Sicilian} 2. Nf3 {usual} (2. c3 {Alapin})) "
       "(1... e5 {open} 2. Nf3) *"},
      {"the first side line", "e4", "c5", movedb::PromoteResult::kPromoted, {"c5", "e5", "e6"},
       "c5",
       "1. e4 {King pawn} 1... c5 {Sicilian} (1... e5 {open} 2. Nf3) (1... e6 {French}) 2. Nf3 "
       "{usual} (2. c3 {Alapin}) *"},
      {"a deeper position", "e4 c5", "c3", movedb::PromoteResult::kPromoted, {"c3", "Nf3"}, "c3",
       "1. e4 {King pawn} 1... e5 {open} (1... c5 {Sicilian} 2. c3 {Alapin} (2. Nf3 {usual})) "
       "(1... e6 {French}) 2. Nf3 *"},
      {"the main line already: nothing changes", "e4", "e5", movedb::PromoteResult::kAlreadyMain,
       {"e5", "c5", "e6"}, "e5",
       "1. e4 {King pawn} 1... e5 {open} (1... c5 {Sicilian} 2. Nf3 {usual} (2. c3 {Alapin})) "
       "(1... e6 {French}) 2. Nf3 *"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "REP" + std::to_string(n++);
    std::vector<std::string> rows_before;
    {
      testing::TestNotebook nb(name);
      nb.import(kGames);
      rows_before = rows_unordered(nb);
      EXPECT_EQ(movedb::promote_to_main_line(nb.db(), stored(nb, c.line, c.promoted)), c.result);
      const OrderSeen now = seen(nb, c.line);
      EXPECT_NE(now.export_text.find(c.export_text), std::string::npos) << now.export_text;
      EXPECT_EQ(now.lookup, c.lookup);
      EXPECT_EQ(now.heaviest, c.heaviest);
      EXPECT_EQ(rows_unordered(nb), rows_before) << "a move or a note changed";
      const std::optional<movedb::StoredRow> main = movedb::main_line_row(
          nb.db(), std::string(stored(nb, c.line, c.promoted).FRS, 64) +
                       stored(nb, c.line, c.promoted).TURN[0]);
      ASSERT_TRUE(main.has_value());
      EXPECT_EQ(trimmed(main->rec.AN), c.lookup.front());
    }
    // Reopened, the notebook holds the same order.
    testing::TestNotebook again(name);
    const OrderSeen reopened = seen(again, c.line);
    EXPECT_NE(reopened.export_text.find(c.export_text), std::string::npos) << reopened.export_text;
    EXPECT_EQ(reopened.lookup, c.lookup);
    EXPECT_EQ(rows_unordered(again), rows_before);
  }
}

TEST_F(MainLine, AResultEntryIsNeverTheMainLine) {
  testing::TestNotebook nb("RESULTS");
  nb.import("[Event \"r\"]\n\n1. e4 e5 2. Nf3 {[result RESIGN]} Nc6 (2... d6) *\n");
  chess::Position pos;
  std::vector<chess::MoveRecord> given;
  std::string error;
  ASSERT_TRUE(position_of_line("e4 e5 Nf3", pos, given, error)) << error;
  const std::string key = movedb::position_key(pos.board, pos.side);
  const std::vector<movedb::StoredRow> rows =
      movedb::position_rows(nb.db(), key, movedb::MoveOrder::kStored);
  ASSERT_EQ(rows.size(), 3u);
  const auto result = std::find_if(rows.begin(), rows.end(), [](const movedb::StoredRow& r) {
    return movedb::is_result_row(r.rec);
  });
  ASSERT_NE(result, rows.end());
  EXPECT_EQ(movedb::promote_to_main_line(nb.db(), result->rec), movedb::PromoteResult::kNotAMove);
  const std::optional<movedb::StoredRow> main = movedb::main_line_row(nb.db(), key);
  ASSERT_TRUE(main.has_value());
  EXPECT_EQ(trimmed(main->rec.AN), "Nc6");
  EXPECT_EQ(movedb::promote_to_main_line(nb.db(), stored(nb, "e4 e5 Nf3", "d6")),
            movedb::PromoteResult::kPromoted);
  EXPECT_EQ(trimmed(movedb::main_line_row(nb.db(), key)->rec.AN), "d6");
}

}  // namespace
}  // namespace kly::exchange
