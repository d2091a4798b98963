// The window's picture: 4:3, centred, whole prescale factors that reach its size; the window size
// for a desktop; and the screen pixel under a window point.
#include "platform/front/sharp_scale.h"

#include <gtest/gtest.h>

namespace kly::platform {
namespace {

TEST(SharpScale, PictureAndFactors) {
  struct Case {
    const char* name;
    int w, h, max_factor;
    Rect picture;
    int fx, fy;
  };
  const Case cases[] = {
      {"exact 4:3, twice across", 1280, 960, 16, {0, 0, 1280, 960}, 2, 3},
      {"the old default, 1.75 across", 1120, 840, 16, {0, 0, 1120, 840}, 2, 3},
      {"wide window: borders left and right", 1100, 700, 16, {83, 0, 933, 700}, 2, 2},
      {"tall window: borders above and below", 800, 1000, 16, {0, 200, 800, 600}, 2, 2},
      {"full HD", 1920, 1080, 16, {240, 0, 1440, 1080}, 3, 4},
      {"the screen's own width", 640, 480, 16, {0, 0, 640, 480}, 1, 2},
      {"smaller than the screen", 320, 240, 16, {0, 0, 320, 240}, 1, 1},
      {"factors held to the texture limit", 3840, 2160, 2, {480, 0, 2880, 2160}, 2, 2},
      {"too small for a picture", 3, 2, 16, {0, 0, 0, 0}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SharpScale s = sharp_scale(c.w, c.h, c.max_factor);
    EXPECT_EQ(s.picture.x, c.picture.x);
    EXPECT_EQ(s.picture.y, c.picture.y);
    EXPECT_EQ(s.picture.w, c.picture.w);
    EXPECT_EQ(s.picture.h, c.picture.h);
    EXPECT_EQ(s.factor_x, c.fx);
    EXPECT_EQ(s.factor_y, c.fy);
    // The linear step only shrinks, by less than half: a blend spans one window pixel at most.
    if (s.picture.w > 0 && c.max_factor == 16) {
      EXPECT_GE(640 * s.factor_x, s.picture.w);
      EXPECT_LT(640 * (s.factor_x - 1), s.picture.w);
      EXPECT_GE(350 * s.factor_y, s.picture.h);
      EXPECT_LT(350 * (s.factor_y - 1), s.picture.h);
    }
  }
}

TEST(SharpScale, WindowSizeForADesktop) {
  struct Case {
    const char* name;
    int w, h, want_w, want_h;
  };
  const Case cases[] = {
      {"Xvfb's 1280 x 1024", 1280, 1024, 1280, 960},
      {"full HD less a panel", 1920, 1040, 1384, 1038},
      {"a narrow desktop", 1024, 1400, 1024, 768},
      {"a tiny one: the smallest window", 200, 100, 320, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rect r = window_size_for(c.w, c.h);
    EXPECT_EQ(r.w, c.want_w);
    EXPECT_EQ(r.h, c.want_h);
    EXPECT_EQ(r.w % 4, 0);
    EXPECT_EQ(r.w * 3, r.h * 4);
  }
}

// The first window with its frame in the middle of the usable area and wholly inside it (no
// title bar under a panel or above the display), its inside 4:3.
TEST(SharpScale, FirstWindowPlaceWithItsFrame) {
  struct Case {
    const char* name;
    Rect usable;
    FrameBorders frame;
    Rect want;  // the inside: top-left corner and size
  };
  const Case cases[] = {
      {"Xvfb without a window manager", {0, 0, 1280, 1024}, {}, {0, 32, 1280, 960}},
      {"full HD under a 40-pixel top panel, a 30-pixel title bar",
       {0, 40, 1920, 1040}, {30, 2, 2, 2}, {288, 70, 1344, 1008}},
      {"a second display to the right",
       {1920, 0, 1280, 1024}, {24, 1, 1, 1}, {1922, 45, 1276, 957}},
      {"a panel on the left", {64, 0, 1856, 1080}, {28, 0, 0, 0}, {292, 29, 1400, 1050}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rect r = first_window_place(c.usable, c.frame);
    EXPECT_EQ(r.x, c.want.x);
    EXPECT_EQ(r.y, c.want.y);
    EXPECT_EQ(r.w, c.want.w);
    EXPECT_EQ(r.h, c.want.h);
    EXPECT_EQ(r.w * 3, r.h * 4);
    // The frame inside the usable area.
    EXPECT_GE(r.x - c.frame.left, c.usable.x);
    EXPECT_GE(r.y - c.frame.top, c.usable.y);
    EXPECT_LE(r.x + r.w + c.frame.right, c.usable.x + c.usable.w);
    EXPECT_LE(r.y + r.h + c.frame.bottom, c.usable.y + c.usable.h);
  }
  // On a desktop smaller than the smallest window the frame's top left stays on it.
  const Rect tiny = first_window_place({10, 20, 300, 200}, {20, 3, 3, 3});
  EXPECT_EQ(tiny.w, 320);
  EXPECT_EQ(tiny.x, 13);
  EXPECT_EQ(tiny.y, 40);
}

TEST(SharpScale, ScreenPointUnderTheWindowPoint) {
  const Rect picture{83, 0, 933, 700};
  struct Case {
    const char* name;
    int x, y;
    bool inside;
    int sx, sy;
  };
  const Case cases[] = {
      {"top-left corner", 83, 0, true, 0, 0},
      {"bottom-right corner", 83 + 932, 699, true, 639, 349},
      {"middle", 83 + 466, 350, true, 319, 175},
      {"left border", 82, 10, false, 0, 0},
      {"right border", 83 + 933, 10, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = screen_point(picture, c.x, c.y);
    ASSERT_EQ(p.has_value(), c.inside);
    if (p) {
      EXPECT_EQ(p->x, c.sx);
      EXPECT_EQ(p->y, c.sy);
    }
  }
}

}  // namespace
}  // namespace kly::platform
