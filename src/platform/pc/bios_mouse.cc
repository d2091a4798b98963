// The mouse service: pointer state and the queue of button events.
#include "platform/pc/bios_mouse.h"

#include <algorithm>

#include "platform/pc/ega_memory.h"

namespace kly::platform {
namespace {

// Events beyond this many untaken ones are dropped (the oldest first): nothing waits that long.
constexpr size_t kMaxEvents = 32;

uint8_t button_bit(int button) {
  if (button < 1 || button > 3) return 0;
  return static_cast<uint8_t>(1u << (button - 1));
}

}  // namespace

void BiosMouse::move_to(int x, int y) {
  x_ = std::clamp(x, 0, kScreenWidth - 1);
  y_ = std::clamp(y, 0, kScreenHeight - 1);
}

void BiosMouse::push(MouseEvent::Kind kind, int button, int x, int y) {
  move_to(x, y);
  if (events_.size() >= kMaxEvents) events_.pop_front();
  events_.push_back(MouseEvent{kind, button, x_, y_});
}

void BiosMouse::press(int button, int x, int y) {
  buttons_ = static_cast<uint8_t>(buttons_ | button_bit(button));
  push(MouseEvent::Kind::kPress, button, x, y);
}

void BiosMouse::release(int button, int x, int y) {
  buttons_ = static_cast<uint8_t>(buttons_ & ~button_bit(button));
  push(MouseEvent::Kind::kRelease, button, x, y);
}

std::optional<MouseEvent> BiosMouse::take_event() {
  if (events_.empty()) return std::nullopt;
  MouseEvent e = events_.front();
  events_.pop_front();
  return e;
}

}  // namespace kly::platform
