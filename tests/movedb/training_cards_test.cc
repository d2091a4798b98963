// The training table beside a notebook: made when missing, cards written, found, dropped and
// their rows reused, everything there again after the table is closed and opened, the index
// sound and in step with the table, and the notebook's four files left byte for byte as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ndx_check.h"
#include "movedb/training_cards.h"
#include "movedb_fixture.h"

namespace kly::movedb::testing {
namespace {

class TrainingCardsTest : public MoveDbTest {
 protected:
  static std::string key(char fill, char side) { return std::string(64, fill) + side; }
  static Card card(const std::string& k, uint8_t src, uint8_t dst, int32_t due, int interval) {
    Card c;
    c.key = k;
    c.src = src;
    c.dst = dst;
    c.schedule.due = due;
    c.schedule.interval = interval;
    c.schedule.reps = interval > 1 ? 2 : 1;
    c.schedule.lapses = 1;
    c.schedule.ease = 236;
    return c;
  }
  // Runs work under an error frame; the test fails with the engine's message.
  template <typename Work>
  void run(Work work) {
    engine::ErrorFrame frame(db.engine, 0);
    const int code = frame.run(work);
    ASSERT_EQ(code, 0) << (frame.message() ? frame.message() : "");
  }
  // The record count the training table's header claims.
  static uint32_t table_rows_count() {
    const std::string b = bytes_of("GAMES.TRN");
    if (b.size() < 8) return 0;
    return static_cast<uint32_t>(static_cast<uint8_t>(b[4]) | static_cast<uint8_t>(b[5]) << 8 |
                                 static_cast<uint8_t>(b[6]) << 16 |
                                 static_cast<uint32_t>(static_cast<uint8_t>(b[7])) << 24);
  }
  std::vector<std::string> notebook_bytes() {
    return {bytes_of("GAMES.DBF"), bytes_of("GAMES.NDX"), bytes_of("GAMES.TXT"),
            bytes_of("GAMES.NTX")};
  }
};

bool same(const Card& a, const Card& b) {
  return a.key == b.key && a.src == b.src && a.dst == b.dst && a.schedule.due == b.schedule.due &&
         a.schedule.interval == b.schedule.interval && a.schedule.reps == b.schedule.reps &&
         a.schedule.lapses == b.schedule.lapses && a.schedule.ease == b.schedule.ease;
}

TEST_F(TrainingCardsTest, CardsAreKeptFoundDroppedAndReused) {
  open();
  close();
  const std::vector<std::string> before = notebook_bytes();
  open();
  TrainingCards cards(db);
  EXPECT_EQ(bytes_of("GAMES.TRN"), "") << "no table before the first training";
  run([&] { cards.open(); });
  const Card a = card(key('a', 'W'), 0x55, 0x41, 20261220, 6);
  const Card b = card(key('b', 'B'), 0x25, 0x37, 20261215, 1);
  const Card c = card(key('c', 'W'), 0x5c, 0x42, 0, 0);
  run([&] {
    cards.save(a);
    cards.save(b);
    cards.save(c);
  });
  Card a2 = a;
  a2.schedule.interval = 16;
  a2.schedule.due = 20270105;
  run([&] {
    cards.save(a2);
    cards.drop(b.key);
    cards.drop(key('z', 'W'));  // none: nothing happens
  });
  run([&] {
    EXPECT_FALSE(cards.find(b.key).has_value());
    ASSERT_TRUE(cards.find(a.key).has_value());
    EXPECT_TRUE(same(*cards.find(a.key), a2));
  });
  const Card d = card(key('d', 'B'), 0x26, 0x36, 20261301, 45);
  run([&] { cards.save(d); });  // takes b's freed row
  run([&] { cards.close(); });
  EXPECT_EQ(table_rows_count(), 3u) << "the freed row was reused";
  run([&] { cards.open(); });
  std::vector<Card> all;
  run([&] { all = cards.all(); });
  ASSERT_EQ(all.size(), 3u);
  EXPECT_TRUE(same(all[0], a2));
  EXPECT_TRUE(same(all[1], c));
  EXPECT_TRUE(same(all[2], d));
  run([&] { cards.close(); });
  close();
  EXPECT_EQ(notebook_bytes(), before) << "training leaves the notebook's files as they were";
  EXPECT_TRUE(messages.errors.empty());
  // The index walks clean and holds every record once.
  const engine::NdxTreeReport report = engine::check_tree_file("GAMES.TRX", 3);
  EXPECT_TRUE(report.ok()) << report.problems.front();
  EXPECT_EQ(report.entries.size(), 3u);
}

}  // namespace
}  // namespace kly::movedb::testing
