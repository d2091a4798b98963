// Key scripts as a user or a test writes them: any text is read without crashing, and what is
// accepted holds only key words and named shots; a typed character beyond ASCII is a code page 437
// code from 128 up with scan code 0, and no string types a control code. The same text through the
// UTF-8 reader: every character it takes is written back as the very bytes it read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/key_script.h"
#include "platform/pc/bios_keyboard.h"
#include "platform/pc/cp437.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<kly::platform::ScriptStep> steps;
  std::string error;
  if (kly::platform::parse_key_script(text, &steps, &error)) {
    namespace key = kly::platform::key;
    for (const auto& s : steps) {
      if (s.kind == kly::platform::ScriptStep::Kind::kKey && s.key == 0) std::abort();
      const int ch = s.key & 0xFF, scan = s.key >> 8;
      if (ch >= 128 && scan != 0) std::abort();
      if (((ch >= 1 && ch < 32) || ch == 127) && s.key != key::kEsc && s.key != key::kEnter &&
          s.key != key::kBackspace)
        std::abort();
      if (s.kind == kly::platform::ScriptStep::Kind::kShot && s.shot.empty()) std::abort();
    }
  } else if (error.empty() || error.find('\n') != std::string::npos) {
    std::abort();
  }
  for (size_t i = 0; i < text.size();) {
    const size_t from = i;
    const char32_t cp = kly::platform::next_utf8(text, i);
    if (i <= from || i > text.size()) std::abort();
    if (cp == kly::platform::kBadUtf8) {
      if (i != from + 1) std::abort();
      continue;
    }
    std::string again;
    kly::platform::append_utf8(again, cp);
    if (again != text.substr(from, i - from)) std::abort();
  }
  return 0;
}
