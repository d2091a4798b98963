// The browser front end: the page's canvas shows the emulated 640 x 350 screen, sharply scaled to a
// 4:3 picture by the window's rule (platform/front/sharp_scale.h); the page's key events arrive as BIOS
// key words (platform/front/web_keys.h) and its pointer's presses and releases go to the PC's mouse. The
// program runs as one call stack that sleeps while it waits for a key (Asyncify), so a blocking key
// read lets the browser run. Before each wait the screen is drawn and the notebook folder is
// flushed to the browser's storage (platform/front/web_storage.h), and the page is told whether
// the program is reading typed text (platform/front/text_read.h), so a phone's page can open its
// on-screen keyboard. Only in the browser build.
#pragma once

#include <optional>
#include <string>

#include "platform/front/sharp_scale.h"
#include "platform/pc/bios_keyboard.h"
#include "platform/pc/pc.h"

namespace kly::platform {

class WebFront : public KeySource {
 public:
  // The page reaches this PC (its mouse, and its text grid for tests) while the front end lives.
  explicit WebFront(Pc& pc);
  ~WebFront() override;

  // Draws the screen when it changed, flushes the notebook folder when a sync changed it, then
  // waits: with wait until a key comes, without at most one short moment (so a polling loop does
  // not spin the page).
  std::optional<uint16_t> next_key(bool wait) override;
  // A page is never closed from inside: leaving it ends the program with the tab.
  bool closed() const override { return false; }

  // Draws the screen now, when it changed since it was last drawn.
  void present();

  // The screen's text grid (platform/pc/bios_video.h).
  std::string screen_text() const { return pc_.video.text_screen_utf8(); }

  // The picture for a canvas of width x height pixels, kept for placing the pointer.
  const SharpScale& layout(int width, int height);
  // A pointer event at canvas pixel (x, y): kind 0 moves, 1 presses, 2 releases (button 1 left,
  // 2 right, 3 middle). A press counts on the picture only; a release anywhere ends what a press
  // began. False when nothing was given to the mouse.
  bool pointer(int kind, int button, int x, int y);
  // The same at screen pixel (x, y) of the 640 x 350 screen, for the page's views of parts of
  // the screen (a phone's portrait layout); a point off the screen counts at its nearest edge.
  bool pointer_at(int kind, int button, int x, int y);

 private:
  Pc& pc_;
  SharpScale scale_;
  bool shown_ = false;
  uint64_t shown_generation_ = 0;
  uint8_t shown_mode_ = 0;
};

}  // namespace kly::platform
