// Whether the program is reading typed text, told from the screen while it waits for a key, so a
// page on a phone knows when to open its on-screen keyboard. Every text read of the program (a
// line of the message rows, a note, a one-key answer such as C to create a notebook) shows the
// block cursor while it waits: an exclusive-or block over the one cell at the cursor. The
// highlight bar of a list is also drawn by exclusive-or, but over a run of cells.
#pragma once

#include "platform/pc/bios_video.h"

namespace kly::platform {

// True when the cell at the cursor is inverted and neither neighbour on its row is.
bool reads_text(const BiosVideo& video);

}  // namespace kly::platform
