// How a window shows the 640 x 350 screen: as a 4:3 picture (the EGA's tall pixels, as a monitor
// showed them), as large as the window allows and centred with black borders. Sharp scaling: each
// screen pixel is first enlarged by a whole factor per axis with nearest-neighbour sampling, the
// smallest factor that reaches the picture's size, and linear filtering takes up the remaining
// fraction (a shrink by less than half), so a blend never spans more than one window pixel and
// every stroke keeps one width. Pure functions, so every front end (and its tests) computes the
// same rectangles.
#pragma once

#include <optional>

#include "platform/pc/ega_memory.h"

namespace kly::platform {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

struct SharpScale {
  int factor_x = 1, factor_y = 1;  // the whole nearest-neighbour factors
  Rect picture;                    // where the picture goes in the window
};

// The picture for a window (or drawable) of width x height pixels; factors are at most
// max_factor (a texture size limit); a window smaller than 4 x 3 gets an empty picture.
SharpScale sharp_scale(int width, int height, int max_factor = 16);

// The largest 4:3 window size, width a multiple of 4, that fits width x height (a desktop's
// usable area less the window frame); at least 320 x 240.
Rect window_size_for(int width, int height);

// The widths of a window's frame as the window manager draws it (all 0 without one).
struct FrameBorders {
  int top = 0, left = 0, bottom = 0, right = 0;
};

// The first window's inside, place and size on the desktop: the size window_size_for gives for
// the usable area (the display less panels and docks) less the frame, placed so that the window
// with its frame stands in the middle of that area. x and y are the inside's top-left corner.
Rect first_window_place(const Rect& usable, const FrameBorders& frame);

// The screen pixel under window pixel (x, y) of a picture rectangle; nullopt on the borders.
std::optional<ScreenPoint> screen_point(const Rect& picture, int x, int y);

}  // namespace kly::platform
