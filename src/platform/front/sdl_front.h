// The window front end: an SDL2 window showing the emulated 640 x 350 screen as a sharply scaled
// 4:3 picture (so the EGA's tall pixels look as they did on a monitor), the keyboard turned into
// BIOS key words and the pointer fed to the PC's mouse. The screen is shown while the program
// waits for a key. Closing the window closes the key source, and the program ends through its own
// Esc path. SDL's types stay in sdl_front.cc.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/pc/bios_keyboard.h"
#include "platform/pc/pc.h"

namespace kly::platform {

class SdlFront : public KeySource {
 public:
  // Opens the window; nullptr and a one-line reason when there is no display to open it on.
  static std::unique_ptr<SdlFront> open(Pc& pc, std::string* error);
  ~SdlFront() override;

  // Shows the screen and reads events. With wait: until a key comes or the window is closed.
  // Without: one short wait (about 10 ms) for events, so a polling loop does not spin the CPU.
  std::optional<uint16_t> next_key(bool wait) override;
  bool closed() const override;

  struct Impl;

 private:
  explicit SdlFront(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kly::platform
