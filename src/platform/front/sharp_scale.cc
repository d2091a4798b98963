// The picture rectangle, the whole prescale factors and the pointer's screen pixel.
#include "platform/front/sharp_scale.h"

#include <algorithm>

#include "platform/pc/ega_memory.h"

namespace kly::platform {
namespace {

// The smallest whole factor f with f * from >= to, within 1 .. max_factor.
int reaching_factor(int to, int from, int max_factor) {
  const int f = (to + from - 1) / from;
  return std::clamp(f, 1, std::max(1, max_factor));
}

}  // namespace

SharpScale sharp_scale(int width, int height, int max_factor) {
  SharpScale s;
  if (width < 4 || height < 3) return s;
  int w = width, h = width * 3 / 4;
  if (h > height) {
    h = height;
    w = height * 4 / 3;
  }
  s.picture = Rect{(width - w) / 2, (height - h) / 2, w, h};
  s.factor_x = reaching_factor(w, kScreenWidth, max_factor);
  s.factor_y = reaching_factor(h, kScreenHeight, max_factor);
  return s;
}

Rect window_size_for(int width, int height) {
  int w = std::min(width, height * 4 / 3) / 4 * 4;
  w = std::max(w, 320);
  return Rect{0, 0, w, w * 3 / 4};
}

Rect first_window_place(const Rect& usable, const FrameBorders& frame) {
  const int room_w = usable.w - frame.left - frame.right;
  const int room_h = usable.h - frame.top - frame.bottom;
  Rect r = window_size_for(room_w, room_h);
  // A window larger than the room (the smallest window on a tiny desktop) keeps its frame's top
  // left corner on the usable area.
  r.x = usable.x + frame.left + std::max(0, (room_w - r.w) / 2);
  r.y = usable.y + frame.top + std::max(0, (room_h - r.h) / 2);
  return r;
}

std::optional<ScreenPoint> screen_point(const Rect& picture, int x, int y) {
  if (picture.w <= 0 || picture.h <= 0) return std::nullopt;
  if (x < picture.x || y < picture.y || x >= picture.x + picture.w || y >= picture.y + picture.h) {
    return std::nullopt;
  }
  const long sx = static_cast<long>(x - picture.x) * kScreenWidth / picture.w;
  const long sy = static_cast<long>(y - picture.y) * kScreenHeight / picture.h;
  return ScreenPoint{static_cast<int>(sx), static_cast<int>(sy)};
}

}  // namespace kly::platform
