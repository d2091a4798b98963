// The table engine the tests of one test program share when they need no engine of their own
// (a test of two users makes two). It lives until the program ends.
#pragma once

#include "engine/engine.h"

inline kly::engine::Engine& test_engine() {
  static kly::engine::Engine engine;
  return engine;
}
