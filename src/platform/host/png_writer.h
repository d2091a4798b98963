// Writes a picture of RGBA pixels (4 bytes each, row by row) to a PNG file through libpng's
// simplified interface. Used for screenshots of the emulated screen.
#pragma once

#include <cstdint>
#include <string>

namespace kly::platform {

// Returns an empty string on success, else a one-line description of what went wrong.
// REQUIRES: rgba holds width * height * 4 bytes; width, height > 0.
std::string write_png(const std::string& path, const uint8_t* rgba, int width, int height);

}  // namespace kly::platform
