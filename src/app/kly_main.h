// The program itself, as both front ends run it: start-up, the main loop and the end, on the
// emulated PC they built. Returns the program's exit status (0 normal end, 3 allocation failure).
#pragma once

#include "platform/pc/pc.h"

namespace kly::app {

int kly_main(platform::Pc& pc);

}  // namespace kly::app
