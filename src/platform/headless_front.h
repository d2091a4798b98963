// The front end without a window: keys come from a parsed key script, and the screen can be
// saved as a 640 x 350 PNG and as the 80 x 25 text grid in UTF-8. When the script runs out the
// source closes, so the program ends as it does when its window is closed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/bios_keyboard.h"
#include "platform/key_script.h"
#include "platform/pc.h"

namespace kly::platform {

// The screen's pixels as PNG; "" or a one-line error.
std::string save_screen_png(const Pc& pc, const std::string& path);
// The text grid, 25 lines of exactly 80 characters, each ended by a line feed; "" or an error.
std::string save_screen_text(const Pc& pc, const std::string& path);

class HeadlessFront : public KeySource {
 public:
  // Shots are written as shot_dir/NAME.png and shot_dir/NAME.txt (shot_dir "" is the current
  // directory).
  HeadlessFront(const Pc& pc, std::vector<ScriptStep> script, std::string shot_dir);

  // Takes the shots that stand before the next key, then hands out the key; once the script is
  // used up the source is closed. A pause step answers a look (wait false) with no key and is
  // passed by a wait. Never blocks.
  std::optional<uint16_t> next_key(bool wait) override;
  bool closed() const override { return closed_; }

  // After the program has ended: takes the shots it never reached (it ended before asking for
  // the key after them) from the final screen, so no shot of the script goes missing.
  void finish();

  // Every failure to write a shot, one line each.
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  void take_shot(const std::string& name);

  const Pc& pc_;
  std::vector<ScriptStep> script_;
  size_t next_ = 0;
  std::string shot_dir_;
  bool closed_ = false;
  std::vector<std::string> errors_;
};

}  // namespace kly::platform
