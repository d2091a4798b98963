// The whole program from start-up to the end on an emulated PC driven by a key script: what the
// screen shows while the main loop waits, the end in text mode, and the allocation failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/kly_main.h"
#include "app/startup.h"
#include "chess/move_record.h"
#include "platform/pc/pc.h"
#include "support/scripted_keys.h"
#include "support/temp_cwd.h"

namespace kly::app {
namespace {

namespace key = platform::key;

// What the screen showed when the program first asked for a key.
struct Seen {
  bool taken = false;
  uint8_t mode = 0;
  std::vector<std::string> rows;
  std::vector<uint8_t> row_colour_at_51;  // colour of the cell at column 51, rows 17-19
  int a8_corner = -1, a8_rook = -1, h1_rook = -1;
};

Seen look(const platform::Pc& pc) {
  Seen s;
  s.taken = true;
  s.mode = pc.video.mode();
  for (int r = 0; r < 25; ++r) s.rows.push_back(pc.video.text_row_utf8(r));
  for (int r = 17; r <= 19; ++r) s.row_colour_at_51.push_back(pc.video.cell(r, 51).colour);
  s.a8_corner = pc.ega.pixel(8, 14);
  // Middle of the rook's tower, 24 pixels in and 20 down from the square's corner.
  s.a8_rook = pc.ega.pixel(8 + 24, 14 + 20);
  s.h1_rook = pc.ega.pixel(344 + 24, 266 + 20);
  return s;
}

class StartupTest : public ::testing::Test {
 protected:
  test::TempCwd dir;
  platform::Pc pc;
};

TEST_F(StartupTest, RunsToTheMainLoopAndEndsInTextMode) {
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    size_t keys_read;
  };
  const Case cases[] = {
      {"Esc at once", {key::kEsc}, 1},
      // At the database prompt: a typed letter, F10 (not a key of the line editor), then Esc
      // ends the program and the last key stays unread.
      {"other keys first", {0x1E61, key::kF10, key::kEsc, 0x1E61}, 3},
      {"the script runs out", {key::kDown}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Seen seen;
    test::ScriptedKeys keys(c.keys, [&](size_t) {
      if (!seen.taken) seen = look(pc);
    });
    pc.keyboard.set_source(&keys);

    EXPECT_EQ(kly_main(pc), 0);
    EXPECT_EQ(keys.handed_out(), c.keys_read);
    EXPECT_EQ(pc.video.mode(), 3);
    EXPECT_EQ(pc.video.text_row_utf8(0), std::string(80, ' '));

    ASSERT_TRUE(seen.taken);
    EXPECT_EQ(seen.mode, 0x10);
    // Board labels, the banner in yellow at rows 17-19 from column 51, the separators.
    EXPECT_EQ(seen.rows[0].substr(0, 48), "   A     B     C     D     E     F     G     H  ");
    EXPECT_EQ(seen.rows[17].substr(51, 3), "KLY");
    EXPECT_NE(seen.rows[18].substr(51, 20), std::string(20, ' '));
    EXPECT_NE(seen.rows[19].substr(51, 20), std::string(20, ' '));
    for (uint8_t colour : seen.row_colour_at_51) EXPECT_EQ(colour, 14);
    // The starting position, White at the bottom, default colours.
    EXPECT_EQ(seen.a8_corner, 7);
    EXPECT_EQ(seen.a8_rook, 0);
    EXPECT_EQ(seen.h1_rook, 15);
  }
}

TEST_F(StartupTest, SeparatorsAreDrawnBeforeTheMainLoop) {
  std::vector<platform::TextCell> row7, row21;
  test::ScriptedKeys keys({key::kEsc}, [&](size_t) {
    for (int col = 50; col < 80; ++col) {
      row7.push_back(pc.video.cell(7, col));
      row21.push_back(pc.video.cell(21, col));
    }
  });
  pc.keyboard.set_source(&keys);
  kly_main(pc);
  ASSERT_EQ(row7.size(), 30u);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(row7[i].ch, 177);
    EXPECT_EQ(row7[i].colour, 8);
    EXPECT_EQ(row21[i].ch, 177);
    EXPECT_EQ(row21[i].colour, 8);
  }
}

TEST_F(StartupTest, TheConfigurationColoursTheBoard) {
  dir.write("KLY.CFG", "LIGHTSQUARES=GREEN\nBLACKPIECES=BLUE\nNOTES=YELLOW\n");
  Seen seen;
  test::ScriptedKeys keys({key::kEsc}, [&](size_t) { seen = look(pc); });
  pc.keyboard.set_source(&keys);
  EXPECT_EQ(kly_main(pc), 0);
  EXPECT_EQ(seen.a8_corner, 2);
  EXPECT_EQ(seen.a8_rook, 1);
}

// Allocation 1 is the move list, 2 the alternates array.
int fail_on = 0;
std::vector<std::pair<size_t, int>> requests;
void* failing_allocator(size_t bytes, int which) {
  requests.emplace_back(bytes, which);
  return which == fail_on ? nullptr : std::malloc(bytes);
}

TEST_F(StartupTest, AllocationFailureEndsWithStatus3) {
  struct Case {
    const char* name;
    int fail;
    const char* message;
    size_t requests;
  };
  const Case cases[] = {
      {"move list", 1, "Memory Allocation Error 1", 1},
      {"alternates array", 2, "Memory Allocation Error 2", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fail_on = c.fail;
    requests.clear();
    test::ScriptedKeys keys({key::kEsc});
    pc.keyboard.set_source(&keys);

    EXPECT_EQ(run_program(pc, failing_allocator), 3);
    EXPECT_EQ(keys.requests(), 0u);  // the main loop never ran
    EXPECT_EQ(pc.video.mode(), 3);
    EXPECT_EQ(pc.video.text_row_utf8(0), std::string(c.message) + std::string(80 - 25, ' '));
    ASSERT_EQ(requests.size(), c.requests);
    EXPECT_EQ(requests[0], std::make_pair(200 * sizeof(chess::MoveRecord), 1));
    if (c.requests > 1) {
      EXPECT_EQ(requests[1], std::make_pair(static_cast<size_t>(chess::kAlternatesSize) * sizeof(chess::MoveRecord), 2));
    }
  }
}

TEST_F(StartupTest, BothArraysAreAskedForWhenMemoryIsThere) {
  fail_on = 0;
  requests.clear();
  test::ScriptedKeys keys({key::kEsc});
  pc.keyboard.set_source(&keys);
  EXPECT_EQ(run_program(pc, failing_allocator), 0);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].second, 2);
}

}  // namespace
}  // namespace kly::app
