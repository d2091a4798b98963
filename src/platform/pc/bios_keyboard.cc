// The keyboard BIOS over a key source, and the US layout's scan codes for typed characters.
#include "platform/pc/bios_keyboard.h"

#include <array>

namespace kly::platform {
namespace {

// The keys of a US keyboard that type characters, each with the characters it types unshifted
// and shifted.
struct UsKey {
  const char* chars;
  uint8_t scan;
};
constexpr UsKey kUsKeys[] = {
    {" ", 0x39},  {"1!", 0x02},  {"2@", 0x03}, {"3#", 0x04}, {"4$", 0x05}, {"5%", 0x06},
    {"6^", 0x07}, {"7&", 0x08},  {"8*", 0x09}, {"9(", 0x0A}, {"0)", 0x0B}, {"-_", 0x0C},
    {"=+", 0x0D}, {"qQ", 0x10},  {"wW", 0x11}, {"eE", 0x12}, {"rR", 0x13}, {"tT", 0x14},
    {"yY", 0x15}, {"uU", 0x16},  {"iI", 0x17}, {"oO", 0x18}, {"pP", 0x19}, {"[{", 0x1A},
    {"]}", 0x1B}, {"aA", 0x1E},  {"sS", 0x1F}, {"dD", 0x20}, {"fF", 0x21}, {"gG", 0x22},
    {"hH", 0x23}, {"jJ", 0x24},  {"kK", 0x25}, {"lL", 0x26}, {";:", 0x27}, {"'\"", 0x28},
    {"`~", 0x29}, {"\\|", 0x2B}, {"zZ", 0x2C}, {"xX", 0x2D}, {"cC", 0x2E}, {"vV", 0x2F},
    {"bB", 0x30}, {"nN", 0x31},  {"mM", 0x32}, {",<", 0x33}, {".>", 0x34}, {"/?", 0x35},
};

// Scan code of each character 32..126.
constexpr std::array<uint8_t, 95> kUsScan = [] {
  std::array<uint8_t, 95> t{};
  for (const UsKey& k : kUsKeys) {
    for (const char* c = k.chars; *c; ++c) t[static_cast<unsigned char>(*c) - 32] = k.scan;
  }
  return t;
}();

// After this many keys asked of a closed source the program is taken to be stuck.
constexpr long kMaxClosedReads = 10000;

}  // namespace

uint16_t key_word_for_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  switch (u) {
    case 8:
      return key::kBackspace;
    case 9:
      return key::kTab;
    case 13:
      return key::kEnter;
    case 27:
      return key::kEsc;
    default:
      break;
  }
  if (u >= 32 && u <= 126) return static_cast<uint16_t>((kUsScan[u - 32] << 8) | u);
  return u;
}

uint16_t BiosKeyboard::closed_key() {
  if (++closed_reads_ > kMaxClosedReads) throw PowerOff{};
  return key::kEsc;
}

bool BiosKeyboard::closing() const { return source_ == nullptr || source_->closed(); }

uint16_t BiosKeyboard::wait_key() {
  if (pending_) {
    const uint16_t k = *pending_;
    pending_.reset();
    return k;
  }
  if (!closing()) {
    if (auto k = source_->next_key(true)) return *k;
  }
  return closed_key();
}

bool BiosKeyboard::key_ready() { return look(false); }

bool BiosKeyboard::key_ready_while_busy() { return look(true); }

bool BiosKeyboard::look(bool busy) {
  if (pending_) return true;
  if (!closing()) {
    pending_ = busy ? source_->next_key_while_busy() : source_->next_key(false);
    if (pending_) return true;
    if (!closing()) return false;
  }
  // A closed source always has an Esc waiting; polling it counts as asking for it.
  pending_ = closed_key();
  return true;
}

}  // namespace kly::platform
