// The program itself, as both front ends run it: start-up, the main loop and the end, on the
// emulated PC they built and the file system their notebooks are kept on. Returns the program's
// exit status (0 normal end, 3 allocation failure).
#pragma once

#include "engine/file_system.h"
#include "platform/pc/pc.h"

namespace kly::app {

int kly_main(platform::Pc& pc, engine::FileSystem& files = engine::posix_file_system());

}  // namespace kly::app
