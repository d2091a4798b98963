// The front end without a window: keys and mouse clicks come from a parsed key script, and the
// screen can be saved as a 640 x 350 PNG and as the 80 x 25 text grid in UTF-8. When the script
// runs out the source closes, so the program ends as it does when its window is closed. It keeps
// the last screen shown while keys were being read, the one a user saw before the program ended.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/key_script.h"
#include "platform/pc/bios_keyboard.h"
#include "platform/pc/pc.h"

namespace kly::platform {

// The screen's pixels as PNG; "" or a one-line error.
std::string save_screen_png(const Pc& pc, const std::string& path);
// The text grid, 25 lines of exactly 80 characters, each ended by a line feed; "" or an error.
std::string save_screen_text(const Pc& pc, const std::string& path);

// The screen at one moment: its pixels and its text grid.
struct ScreenCopy {
  std::vector<uint8_t> rgba;  // 640 x 350, as EgaMemory::to_rgba
  std::string text;           // as BiosVideo::text_screen_utf8
};

// Saves a screen copy as PNG / as text; "" or a one-line error.
std::string save_copy_png(const ScreenCopy& copy, const std::string& path);
std::string save_copy_text(const ScreenCopy& copy, const std::string& path);

class HeadlessFront : public KeySource {
 public:
  // Where a board square ("e2") is on the screen now, or nullopt when it is not shown.
  using SquareLocator = std::function<std::optional<ScreenPoint>(const Pc&, const std::string&)>;

  // Shots are written as shot_dir/NAME.png and shot_dir/NAME.txt (shot_dir "" is the current
  // directory). Mouse steps go to pc.mouse.
  HeadlessFront(Pc& pc, std::vector<ScriptStep> script, std::string shot_dir);

  // Places the board squares of click:e2 tokens; without it such a click is an error.
  void set_square_locator(SquareLocator locator) { locator_ = std::move(locator); }

  // Takes the shots and gives the mouse the clicks that stand before the next key, then hands
  // out the key; once the script is used up the source is closed. Never blocks. Without wait it
  // returns nullopt after a mouse step, so a screen polling for keys and the mouse sees it.
  // A pause step is passed by every request but a busy one.
  std::optional<uint16_t> next_key(bool wait) override;
  // As next_key(false), except that a pause step answers no key and stays (an engine's search
  // polling for a key that stops it runs to its end).
  std::optional<uint16_t> next_key_while_busy() override;
  bool closed() const override { return closed_; }

  // After the program has ended: takes the shots it never reached (it ended before asking for
  // the key after them) from the final screen, so no shot of the script goes missing.
  void finish();

  // Every failure to write a shot or place a click, one line each.
  const std::vector<std::string>& errors() const { return errors_; }

  // The screen as it was the last time the program asked for a key before the script ran out
  // (the screen before any key, when it never asked).
  const ScreenCopy& last_seen() const { return last_seen_; }

 private:
  void take_shot(const std::string& name);
  void mouse_step(const ScriptStep& step);
  void remember_screen();

  Pc& pc_;
  SquareLocator locator_;
  ScreenCopy last_seen_;
  uint64_t last_seen_generation_ = ~uint64_t{0};
  uint8_t last_seen_mode_ = 0;
  std::vector<ScriptStep> script_;
  size_t next_ = 0;
  std::string shot_dir_;
  bool closed_ = false;
  bool busy_look_ = false;  // within next_key_while_busy
  std::vector<std::string> errors_;
};

}  // namespace kly::platform
