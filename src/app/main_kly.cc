// kly: the program in an SDL2 window. It takes no arguments; on a machine without a display it
// says so and points to kly-play.
#include <cstdio>
#include <cstring>

#include "app/kly_main.h"
#include "platform/front/sdl_front.h"
#include "platform/pc/pc.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
    std::fputs(
        "usage: kly (no arguments; KLY.CFG and the databases are in the current "
        "directory; kly-play runs it without a window)\n",
        help ? stdout : stderr);
    return help ? 0 : 2;
  }
  kly::platform::Pc pc;
  std::string error;
  std::unique_ptr<kly::platform::SdlFront> front = kly::platform::SdlFront::open(pc, &error);
  if (!front) {
    std::fprintf(stderr, "kly: %s\n", error.c_str());
    return 2;
  }
  pc.keyboard.set_source(front.get());
  try {
    return kly::app::kly_main(pc);
  } catch (const kly::platform::PowerOff&) {
    std::fputs("kly: the program kept asking for keys after its window was closed\n", stderr);
    return 4;
  }
}
