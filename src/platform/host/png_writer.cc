// PNG output with libpng's simplified writer (no setjmp in our code).
#include "platform/host/png_writer.h"

#include <png.h>

#include <cstring>

namespace kly::platform {

std::string write_png(const std::string& path, const uint8_t* rgba, int width, int height) {
  // Refuses a null buffer or a non-positive size before libpng sees it.
  if (!rgba || width <= 0 || height <= 0) return "no picture to write";
  png_image image;
  // The simplified API needs png_image zeroed and its version set before use.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  // The row stride is width * 4, so rows are packed with no padding.
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgba, width * 4, nullptr)) {
    // The message is copied before png_image_free releases the image.
    std::string why = image.message[0] ? image.message : "unknown error";
    png_image_free(&image);
    return "cannot write " + path + ": " + why;
  }
  return std::string();
}

}  // namespace kly::platform
