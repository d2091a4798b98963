// The lines kly-pgn's commands end with on standard error, and the option lookup they share: a
// misuse names what is wrong and points at --help (status 2), a failure is one line (status 1).
#pragma once

#include <cstdio>
#include <map>
#include <string>

namespace kly::app {

inline int usage_error(const std::string& what) {
  std::fprintf(stderr, "kly-pgn: %s\n(kly-pgn --help shows the usage)\n", what.c_str());
  return 2;
}

inline int failure(const std::string& message) {
  std::fprintf(stderr, "kly-pgn: %s\n", message.c_str());
  return 1;
}

// The value of a command's option, or nullptr when it was not given.
inline const std::string* option(const std::map<std::string, std::string>& options,
                                 const char* name) {
  auto it = options.find(name);
  return it == options.end() ? nullptr : &it->second;
}

}  // namespace kly::app
