// Start-up and end of the program around the main loop, with the one seam tests need: how the two
// long-lived arrays of move records are allocated, so a test can make either allocation fail.
#pragma once

#include <cstddef>

#include "engine/file_system.h"
#include "platform/pc/pc.h"

namespace kly::app {

inline constexpr int kExitNormal = 0;
inline constexpr int kExitNoMemory = 3;

// Allocates bytes for array 1 (the move list) or 2 (the alternates array); nullptr on failure.
// What it returns is released with free(). The default is malloc.
using ArrayAllocator = void* (*)(std::size_t bytes, int which);

// Graphics mode, KLY.CFG, the banner, the two arrays (on failure: text mode, "Memory Allocation
// Error 1" or "2" in light red at the top left, exit status 3), the panel separators, the main
// loop; then the arrays are released, the display goes back to text mode and 0 is returned. The
// notebooks are kept on files (the front end's file system).
int run_program(platform::Pc& pc, ArrayAllocator allocate,
                engine::FileSystem& files = engine::posix_file_system());

}  // namespace kly::app
