// The mouse on the board: which square a screen pixel shows (either orientation), and picking a
// piece up to put it down elsewhere. A press on a piece of the side to move picks it up (a frame
// marks its square); releasing it on another square (a drag), or pressing another square after
// the click, gives the move's two squares. A press on another piece of the mover picks that one
// instead, except a king onto its own rook (castling); a second click on the picked square, a
// press off the board or the right button puts the piece back. The frame, kPickFrameWidth pixels
// wide in one colour that stands out on both square colours, is drawn over the square's picture
// and taken away by drawing the square again.
#pragma once

#include <optional>
#include <string>

#include "platform/pc/bios_mouse.h"
#include "platform/pc/pc.h"
#include "ui/display_settings.h"
#include "ui/ui_context.h"

namespace kly::ui {

// The mailbox square shown at a pixel of the screen, or 0 off the playing squares.
int square_at(int x, int y, int orientation);
// The middle pixel of a square's picture.
platform::ScreenPoint square_centre(int square, int orientation);
// The orientation the labels on the screen show (1 when "H" stands over the left file), so a
// square can be found as a user finds it; 0 when no board is drawn.
int shown_orientation(const platform::Pc& pc);
// Where a square named like "e2" is shown on the screen now; nullopt for another name.
std::optional<platform::ScreenPoint> locate_square(const platform::Pc& pc, const std::string& name);

inline constexpr int kPickFrameWidth = 3;  // pixels of the frame around a picked square

// The frame's colour for the square colours set: of the 16 colours the one farthest from the
// nearer of the two (so it is neither and stands out on both), bright colours first on a tie.
uint8_t pick_frame_colour(const DisplaySettings& settings);

// Draws the frame around a square (as around a picked piece); drawing the square again takes it
// away.
void frame_square(UiContext& ctx, int square);

struct SquarePair {
  int from, to;
};

class BoardPick {
 public:
  // Takes one mouse event; the move's squares when it completes one (the piece is then put back
  // and its mark gone).
  std::optional<SquarePair> event(UiContext& ctx, const platform::MouseEvent& ev);
  // Puts a picked piece back and takes its mark away.
  void drop(UiContext& ctx);
  int picked() const { return picked_; }

 private:
  void pick(UiContext& ctx, int square);
  int picked_ = 0;
  bool held_ = false;     // the button is down since a press that picked or re-pressed the piece
  bool pressed_again_ = false;  // that press was on the already picked square
};

}  // namespace kly::ui
