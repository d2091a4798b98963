// The time the screens keep while they wait on something outside the emulated PC (the analysis
// program): a steady count of milliseconds and the pause between two looks at it. The programs
// use the host's steady clock; tests put in a clock that moves only when it is paused, so that
// waiting out a slow or silent program costs them no real time. Reached through UiContext::clock.
#pragma once

#include <cstdint>

namespace kly::ui {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds from an arbitrary start; never goes back.
  virtual int64_t now_ms() = 0;
  // Lets ms milliseconds pass before the caller looks again.
  virtual void pause_ms(int ms) = 0;
};

// The host's steady clock. It keeps no state, so one instance serves every context.
Clock& host_clock();

}  // namespace kly::ui
