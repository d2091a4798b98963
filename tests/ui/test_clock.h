// A clock for tests of the screens that wait: it stands still until the code under test pauses,
// and then moves on by the whole pause at once, so waiting out a timeout takes no real time.
#pragma once

#include <cstdint>

#include "ui/clock.h"

namespace kly::ui::testing {

class TestClock : public Clock {
 public:
  int64_t now_ms() override { return now; }
  void pause_ms(int ms) override {
    now += ms;
    ++pauses;
  }
  int64_t now = 0;
  long pauses = 0;
};

}  // namespace kly::ui::testing
