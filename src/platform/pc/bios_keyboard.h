// The BIOS keyboard services: key words (scan code in the high byte, character in the low byte)
// handed over by a front end through a KeySource. When the source closes (the window is closed, the
// key script runs out) the keyboard answers Esc from then on, so every screen leaves by its own
// Esc path and the program ends through its normal end; closing() tells loops that Esc cannot
// leave (a question that must be answered) to give up. A program that keeps asking long after
// closing is stopped by a PowerOff exception, caught in main.
#pragma once

#include <cstdint>
#include <optional>

namespace kly::platform {

// The key words the screens compare.
namespace key {
inline constexpr uint16_t kEsc = 0x011B, kEnter = 0x1C0D, kSpace = 0x3920, kBackspace = 0x0E08;
inline constexpr uint16_t kHome = 0x4700, kEnd = 0x4F00, kPgUp = 0x4900, kPgDn = 0x5100;
inline constexpr uint16_t kIns = 0x5200, kDel = 0x5300, kF1 = 0x3B00, kF8 = 0x4200;
inline constexpr uint16_t kF9 = 0x4300, kF10 = 0x4400, kUp = 0x4800, kDown = 0x5000;
inline constexpr uint16_t kLeft = 0x4B00, kRight = 0x4D00, kAltI = 0x1700, kAltD = 0x2000;
inline constexpr uint16_t kAltK = 0x2500, kTab = 0x0F09, kAltE = 0x1200;
inline constexpr uint16_t kAltU = 0x1600, kAltR = 0x1300, kAltB = 0x3000;
inline constexpr uint16_t kAltF = 0x2100, kAltN = 0x3100;
inline constexpr uint16_t kAltT = 0x1400;
}  // namespace key

// The key word a US keyboard gives for a printable character 32..126 (e.g. 'c' and 'C' -> 0x2E..),
// or for the control characters Backspace (8), Tab (9), Enter (13), Esc (27). Other characters:
// scan code 0 and the character.
uint16_t key_word_for_char(char c);

struct PowerOff {};  // thrown by BiosKeyboard when a closed program keeps asking for keys

class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key word, or nullopt when none is there. With wait, blocks until a key comes or
  // the source is closed (nullopt then too). While blocked, a window front end shows the screen.
  virtual std::optional<uint16_t> next_key(bool wait) = 0;
  // As next_key(false), asked by work that polls for a key to stop it (an engine's search)
  // rather than by a screen; a key script can hold its keys back from such work.
  virtual std::optional<uint16_t> next_key_while_busy() { return next_key(false); }
  virtual bool closed() const = 0;
};

class BiosKeyboard {
 public:
  explicit BiosKeyboard(KeySource* source = nullptr) : source_(source) {}
  void set_source(KeySource* source) { source_ = source; }

  // Service 0x00: waits for a key and removes it.
  uint16_t wait_key();
  // Service 0x01: is a key waiting? (It stays waiting.)
  bool key_ready();
  // The same look, by work that a key stops (KeySource::next_key_while_busy).
  bool key_ready_while_busy();
  // True once the source has closed (or when there is none): every further key is Esc, and after
  // a great many of them PowerOff is thrown.
  bool closing() const;

 private:
  uint16_t closed_key();
  bool look(bool busy);
  KeySource* source_;
  std::optional<uint16_t> pending_;
  long closed_reads_ = 0;
};

}  // namespace kly::platform
