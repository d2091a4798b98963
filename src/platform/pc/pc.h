// The emulated PC the program runs on: adapter memory, BIOS video, keyboard and mouse. One object per
// running program, owned by the front end and passed by reference to everything that draws or
// reads keys. DOS file services are free functions (platform/pc/dos_files.h) over the process's files.
#pragma once

#include "platform/pc/bios_keyboard.h"
#include "platform/pc/bios_mouse.h"
#include "platform/pc/bios_video.h"
#include "platform/pc/ega_memory.h"

namespace kly::platform {

struct Pc {
  EgaMemory ega;
  BiosVideo video{ega};
  BiosKeyboard keyboard;
  BiosMouse mouse;
};

}  // namespace kly::platform
