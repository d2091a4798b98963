// Key scripts as a user or a test writes them: any text is read without crashing, and what is
// accepted holds only key words and named shots.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<kly::platform::ScriptStep> steps;
  std::string error;
  if (kly::platform::parse_key_script(text, &steps, &error)) {
    for (const auto& s : steps) {
      if (s.kind == kly::platform::ScriptStep::Kind::kKey && s.key == 0) std::abort();
      if (s.kind == kly::platform::ScriptStep::Kind::kShot && s.shot.empty()) std::abort();
    }
  } else if (error.empty() || error.find('\n') != std::string::npos) {
    std::abort();
  }
  return 0;
}
