// How the rules show a changed square without knowing about the screen: making and taking back a
// move call draw_square for each square they change, in order. The board picture implements it;
// tests use a recorder.
#pragma once

#include <cstdint>

namespace kly::chess {

class SquarePainter {
 public:
  virtual ~SquarePainter() = default;
  // Redraw one playing square with the given piece code (in the current orientation).
  virtual void draw_square(int square, uint8_t code) = 0;
};

}  // namespace kly::chess
