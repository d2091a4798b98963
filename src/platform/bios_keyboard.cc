// The keyboard BIOS over a key source, and the US layout's scan codes for typed characters.
#include "platform/bios_keyboard.h"

#include <array>

namespace kly::platform {
namespace {

// Scan code of each character 32..126 on a US keyboard (shifted characters share the key's code).
constexpr std::array<uint8_t, 95> kUsScan = [] {
  std::array<uint8_t, 95> t{};
  auto set = [&t](const char* chars, uint8_t scan) {
    for (const char* c = chars; *c; ++c) t[static_cast<unsigned char>(*c) - 32] = scan;
  };
  set(" ", 0x39);
  set("1!", 0x02); set("2@", 0x03); set("3#", 0x04); set("4$", 0x05); set("5%", 0x06);
  set("6^", 0x07); set("7&", 0x08); set("8*", 0x09); set("9(", 0x0A); set("0)", 0x0B);
  set("-_", 0x0C); set("=+", 0x0D);
  set("qQ", 0x10); set("wW", 0x11); set("eE", 0x12); set("rR", 0x13); set("tT", 0x14);
  set("yY", 0x15); set("uU", 0x16); set("iI", 0x17); set("oO", 0x18); set("pP", 0x19);
  set("[{", 0x1A); set("]}", 0x1B);
  set("aA", 0x1E); set("sS", 0x1F); set("dD", 0x20); set("fF", 0x21); set("gG", 0x22);
  set("hH", 0x23); set("jJ", 0x24); set("kK", 0x25); set("lL", 0x26); set(";:", 0x27);
  set("'\"", 0x28); set("`~", 0x29); set("\\|", 0x2B);
  set("zZ", 0x2C); set("xX", 0x2D); set("cC", 0x2E); set("vV", 0x2F); set("bB", 0x30);
  set("nN", 0x31); set("mM", 0x32); set(",<", 0x33); set(".>", 0x34); set("/?", 0x35);
  return t;
}();

// After this many keys asked of a closed source the program is taken to be stuck.
constexpr long kMaxClosedReads = 10000;

}  // namespace

uint16_t key_word_for_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  switch (u) {
    case 8: return key::kBackspace;
    case 9: return 0x0F09;
    case 13: return key::kEnter;
    case 27: return key::kEsc;
    default: break;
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

bool BiosKeyboard::key_ready() {
  if (pending_) return true;
  if (!closing()) {
    pending_ = source_->next_key(false);
    if (pending_) return true;
    if (!closing()) return false;
  }
  // A closed source always has an Esc waiting; polling it counts as asking for it.
  pending_ = closed_key();
  return true;
}

}  // namespace kly::platform
