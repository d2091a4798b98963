/*
 * Supplies the host's clock: milliseconds read from the steady clock since its epoch, and pauses
 * that sleep the calling thread, with one shared instance.
 */
#include "ui/clock.h"

#include <chrono>
#include <thread>

namespace kly::ui {

namespace {

class HostClock : public Clock {
 public:
  int64_t now_ms() override {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    return duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  void pause_ms(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace

Clock& host_clock() {
  static HostClock clock;
  return clock;
}

}  // namespace kly::ui
