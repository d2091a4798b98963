// A key source for tests: hands out a fixed list of key words, one per request, and is closed once
// they are all out (the keyboard then answers Esc). An optional hook runs at every request, before
// the key is handed out, so a test can look at the screen while the program waits for a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/key_script.h"
#include "platform/pc/bios_keyboard.h"

namespace kly::test {

class ScriptedKeys : public platform::KeySource {
 public:
  explicit ScriptedKeys(std::vector<uint16_t> keys, std::function<void(std::size_t)> on_request = {})
      : keys_(std::move(keys)), on_request_(std::move(on_request)) {}

  std::optional<uint16_t> next_key(bool /*wait*/) override {
    ++requests_;
    if (on_request_) on_request_(handed_out_);
    if (handed_out_ >= keys_.size()) return std::nullopt;
    return keys_[handed_out_++];
  }
  bool closed() const override { return handed_out_ >= keys_.size(); }

  std::size_t handed_out() const { return handed_out_; }
  std::size_t requests() const { return requests_; }

 private:
  std::vector<uint16_t> keys_;
  std::function<void(std::size_t)> on_request_;  // argument: keys handed out so far
  std::size_t handed_out_ = 0;
  std::size_t requests_ = 0;
};

// The key words of a script in kly-play's key-script form ("e4" Enter Esc ...); a script that does
// not read fails the calling test.
inline std::vector<uint16_t> script_keys(const std::string& script) {
  std::vector<platform::ScriptStep> steps;
  std::string error;
  EXPECT_TRUE(platform::parse_key_script(script, &steps, &error)) << error;
  std::vector<uint16_t> keys;
  for (const platform::ScriptStep& s : steps) keys.push_back(s.key);
  return keys;
}

}  // namespace kly::test
