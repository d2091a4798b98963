// The private folders the tool reads notebooks through (db_session's copies) are removed when
// the program is stopped by SIGINT, SIGTERM or SIGHUP, as they are when it ends normally. A
// folder is registered while it exists; the handler, installed with the first registration,
// removes the files in each registered folder and the folder, with calls that are safe in a
// signal handler only, then stops the program by the same signal with its default action (so
// the exit status still says which signal it was).
#pragma once

#include <string>

namespace kly::exchange {

// Registers the folder (a path made in advance: the handler builds no text) for removal on a
// stop; returns its slot, or -1 when every slot is taken or the path is too long (the folder is
// then only removed by the normal close).
int guard_copy_folder(const std::string& folder);
// Unregisters the slot, before the folder is removed normally. -1 does nothing.
void release_copy_folder(int slot);

}  // namespace kly::exchange
