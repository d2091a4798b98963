// The mouse service of the emulated PC: where the pointer is (in pixels of the 640 x 350 screen
// and in 8 x 14 text cells) and which buttons are down, plus the button presses and releases not
// yet taken, in order. Front ends feed it (the window's pointer, a key script's clicks); the
// screens that answer the mouse take its events, the others let them be dropped.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace kly::platform {

struct MouseEvent {
  enum class Kind { kPress, kRelease };
  Kind kind = Kind::kPress;
  int button = 1;  // 1 left, 2 right, 3 middle
  int x = 0, y = 0;  // pixel of the screen, 0-639 and 0-349
  int row() const { return y / 14; }
  int col() const { return x / 8; }
};

class BiosMouse {
 public:
  // The pointer moved; positions are kept on the screen (clamped).
  void move_to(int x, int y);
  // A button went down or up at the pointer's place (moved there first).
  void press(int button, int x, int y);
  void release(int button, int x, int y);

  int x() const { return x_; }
  int y() const { return y_; }
  int row() const { return y_ / 14; }
  int col() const { return x_ / 8; }
  // Bit 0 left, bit 1 right, bit 2 middle.
  uint8_t buttons() const { return buttons_; }

  bool event_ready() const { return !events_.empty(); }
  // The oldest press or release not yet taken.
  std::optional<MouseEvent> take_event();
  // Forgets the presses and releases not taken (a screen that reads only keys had the pointer).
  void drop_events() { events_.clear(); }

 private:
  void push(MouseEvent::Kind kind, int button, int x, int y);

  int x_ = 0, y_ = 0;
  uint8_t buttons_ = 0;
  std::deque<MouseEvent> events_;
};

}  // namespace kly::platform
