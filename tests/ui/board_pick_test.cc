// The mouse on the board: the square under a pixel in both orientations, finding a named square
// where the board is drawn, and picking a piece up and putting it down (click-click, drag, putting
// it back, picking another, a king onto its rook), with the frame drawn and taken away.
#include "ui/board_pick.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/test_position.h"
#include "ui/board_picture.h"
#include "ui/screen.h"

namespace kly::ui {
namespace {

using chess::testing::sq;
using platform::MouseEvent;

TEST(BoardPick, SquareUnderAPixel) {
  struct Case {
    const char* name;
    int x, y, orientation;
    const char* square;  // "" off the board
  };
  const Case cases[] = {
      {"a8's top-left pixel", 8, 14, 0, "a8"},
      {"h1's bottom-right pixel", 391, 301, 0, "h1"},
      {"e2's middle", 8 + 48 * 4 + 24, 14 + 36 * 6 + 18, 0, "e2"},
      {"turned: h1 at the top left", 8, 14, 1, "h1"},
      {"turned: e2's place shows d7", 8 + 48 * 4 + 24, 14 + 36 * 6 + 18, 1, "d7"},
      {"the rank digits' column", 7, 100, 0, ""},
      {"the file letters' row", 100, 13, 0, ""},
      {"right of the board", 392, 100, 0, ""},
      {"below the board", 100, 302, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int want = c.square[0] ? sq(c.square) : 0;
    EXPECT_EQ(square_at(c.x, c.y, c.orientation), want);
    if (want) {
      const platform::ScreenPoint p = square_centre(want, c.orientation);
      EXPECT_EQ(square_at(p.x, p.y, c.orientation), want);
    }
  }
}

class BoardPickTest : public ::testing::Test {
 protected:
  BoardPickTest() {
    GRAPHMODE(pc);
    SETBOARD(ctx, "r   k  r        " "                " "                " "        R   K  R",
             ctx.orientation);
    pristine = pixels();
  }
  std::vector<int> pixels() const {
    std::vector<int> out;
    for (int y = 0; y < 350; ++y)
      for (int x = 0; x < 640; ++x) out.push_back(pc.ega.pixel(x, y));
    return out;
  }
  MouseEvent at(MouseEvent::Kind kind, const char* square, int button = 1) const {
    const platform::ScreenPoint p = square_centre(sq(square), ctx.orientation);
    return MouseEvent{kind, button, p.x, p.y};
  }
  // Feeds "p:e1" (press), "r:g1" (release), "R:e1" (right press), "p:-" (press off the board);
  // returns the moves given, as "e1g1".
  std::string feed(const std::vector<std::string>& events) {
    std::string moves;
    for (const std::string& e : events) {
      const auto kind = e[0] == 'r' ? MouseEvent::Kind::kRelease : MouseEvent::Kind::kPress;
      MouseEvent ev = e[2] == '-' ? MouseEvent{kind, 1, 500, 100}
                                  : at(kind, e.substr(2).c_str(), e[0] == 'R' ? 2 : 1);
      if (auto m = pick.event(ctx, ev)) {
        moves += std::string{static_cast<char>('a' + chess::file_of(m->from) - 1),
                             static_cast<char>('0' + chess::rank_of(m->from)),
                             static_cast<char>('a' + chess::file_of(m->to) - 1),
                             static_cast<char>('0' + chess::rank_of(m->to))};
      }
    }
    return moves;
  }

  platform::Pc pc;
  UiContext ctx{pc};
  BoardPick pick;
  std::vector<int> pristine;
};

TEST_F(BoardPickTest, PicksAndPutsDown) {
  struct Case {
    const char* name;
    std::vector<std::string> events;
    const char* moves;
    const char* picked;  // "" when nothing is picked at the end
  };
  const Case cases[] = {
      {"click and click", {"p:a1", "r:a1", "p:a5", "r:a5"}, "a1a5", ""},
      {"drag", {"p:a1", "r:a5"}, "a1a5", ""},
      {"a press on an empty square picks nothing", {"p:a5", "r:a5", "p:a6", "r:a6"}, "", ""},
      {"the other side's piece is not picked", {"p:a8", "r:a8"}, "", ""},
      {"a second click on the piece puts it back", {"p:a1", "r:a1", "p:a1", "r:a1"}, "", ""},
      {"another piece of the mover is picked instead", {"p:a1", "r:a1", "p:h1", "r:h1"}, "",
       "h1"},
      {"the king onto its own rook is a move", {"p:e1", "r:e1", "p:h1", "r:h1"}, "e1h1", ""},
      {"the king dragged onto its rook", {"p:e1", "r:a1"}, "e1a1", ""},
      {"a capture by click", {"p:a1", "r:a1", "p:a8"}, "a1a8", ""},
      {"a press off the board puts it back", {"p:a1", "r:a1", "p:-", "r:-"}, "", ""},
      {"the right button puts it back", {"p:a1", "r:a1", "R:a1"}, "", ""},
      {"a release without a press does nothing", {"r:a1", "r:a5"}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pick.drop(ctx);
    ASSERT_EQ(pixels(), pristine);
    EXPECT_EQ(feed(c.events), c.moves);
    EXPECT_EQ(pick.picked(), c.picked[0] ? sq(c.picked) : 0);
    if (pick.picked()) {
      EXPECT_NE(pixels(), pristine) << "the picked square is framed";
    } else {
      EXPECT_EQ(pixels(), pristine) << "no frame is left behind";
    }
  }
}

// The frame of a picked piece, read back from the EGA planes: a band kPickFrameWidth pixels wide
// all round the square, every pixel of it unlike the square colour (or piece pixel) under it and
// unlike both square colours, so it shows as a frame and not as a square of the other colour;
// inside the band nothing changes. On light and dark squares, for several colour settings.
TEST_F(BoardPickTest, TheFrameStandsOutOnBothSquareColours) {
  struct Case {
    const char* name;
    uint8_t light, dark;
  };
  const Case cases[] = {
      {"the default greys", 7, 8},        {"white and green", 15, 2},
      {"yellow and brown", 14, 6},        {"light cyan and blue", 11, 1},
      {"light red and black", 12, 0},     {"white and black", 15, 0},
  };
  ASSERT_GE(kPickFrameWidth, 3) << "thick enough to see at a glance";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ctx.settings.light_squares = c.light;
    ctx.settings.dark_squares = c.dark;
    pick.drop(ctx);
    DRAWBOARD(ctx, ctx.orientation);
    const std::vector<int> before = pixels();
    const uint8_t frame = pick_frame_colour(ctx.settings);
    EXPECT_NE(frame, c.light);
    EXPECT_NE(frame, c.dark);
    // a1 is a dark square, h1 a light one; both hold a white rook.
    for (const char* square : {"a1", "h1"}) {
      SCOPED_TRACE(square);
      pick.drop(ctx);
      ASSERT_EQ(feed({std::string("p:") + square, std::string("r:") + square}), "");
      ASSERT_EQ(pick.picked(), sq(square));
      const SquareOrigin o = square_origin(sq(square), ctx.orientation);
      const uint8_t under = square[0] == 'a' ? c.dark : c.light;
      int band_pixels = 0;
      for (int y = 0; y < kSquareHeight; ++y) {
        for (int x = 0; x < kSquareWidth; ++x) {
          const int px = o.x + x, py = o.y + y;
          const int now = pc.ega.pixel(px, py);
          const int was = before[static_cast<size_t>(py * 640 + px)];
          const bool band = x < kPickFrameWidth || y < kPickFrameWidth ||
                            x >= kSquareWidth - kPickFrameWidth || y >= kSquareHeight - kPickFrameWidth;
          if (!band) {
            ASSERT_EQ(now, was) << "inside the frame at " << x << "," << y;
            continue;
          }
          ++band_pixels;
          ASSERT_NE(now, was) << "frame pixel " << x << "," << y << " is the colour under it";
          ASSERT_NE(now, under) << x << "," << y;
          ASSERT_NE(now, c.light) << x << "," << y;
          ASSERT_NE(now, c.dark) << x << "," << y;
        }
      }
      EXPECT_EQ(band_pixels, 2 * kPickFrameWidth * (kSquareWidth + kSquareHeight) -
                                 4 * kPickFrameWidth * kPickFrameWidth);
    }
    pick.drop(ctx);
    EXPECT_EQ(pixels(), before) << "no frame is left behind";
  }
  ctx.settings = DisplaySettings{};
  DRAWBOARD(ctx, ctx.orientation);
}

TEST_F(BoardPickTest, TheTurnedBoardAndItsLabels) {
  EXPECT_EQ(shown_orientation(pc), 0);
  ctx.orientation = 1;
  DRAWBOARD(ctx, 1);
  EXPECT_EQ(shown_orientation(pc), 1);
  const auto e2 = locate_square(pc, "e2");
  ASSERT_TRUE(e2.has_value());
  EXPECT_EQ(square_at(e2->x, e2->y, 1), sq("e2"));
  EXPECT_FALSE(locate_square(pc, "i2").has_value());
  EXPECT_EQ(feed({"p:a1", "r:b1"}), "a1b1");
}

}  // namespace
}  // namespace kly::ui
