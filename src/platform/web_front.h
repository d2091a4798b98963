// The browser front end: the page's canvas shows the emulated 640 x 350 screen (the page scales it
// to a 4:3 picture), and the page's key events arrive as BIOS key words (platform/web_keys.h). The
// program runs as one call stack that sleeps while it waits for a key (Asyncify), so a blocking key
// read lets the browser run. Before each wait the screen is drawn and the notebook folder is
// flushed to the browser's storage (platform/web_storage.h). Only in the browser build.
#pragma once

#include <optional>

#include "platform/bios_keyboard.h"
#include "platform/pc.h"

namespace kly::platform {

class WebFront : public KeySource {
 public:
  // The page reaches the screen of this PC (its text grid, for tests) while the front end lives.
  explicit WebFront(const Pc& pc);
  ~WebFront() override;

  // Draws the screen when it changed, flushes the notebook folder when a sync changed it, then
  // waits: with wait until a key comes, without at most one short moment (so a polling loop does
  // not spin the page).
  std::optional<uint16_t> next_key(bool wait) override;
  // A page is never closed from inside: leaving it ends the program with the tab.
  bool closed() const override { return false; }

  // Draws the screen now, when it changed since it was last drawn.
  void present();

 private:
  const Pc& pc_;
  bool shown_ = false;
  uint64_t shown_generation_ = 0;
  uint8_t shown_mode_ = 0;
};

}  // namespace kly::platform
