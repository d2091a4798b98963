// Notebooks kept in the browser: the program's folder is a file system held in memory and backed
// by the browser's IndexedDB. mount loads what earlier visits stored; flush writes every change
// since the last flush back. The engine's syncs (fdatasync, fsync) mark the folder as changed, and
// the web front end flushes a changed folder before it waits for the next key, so a reload loses
// nothing the program had finished. Only in the browser build.
#pragma once

#include <string>

namespace kly::platform {

// Mounts the stored folder at path (made when missing) and loads it; "" or a one-line error.
std::string web_storage_mount(const std::string& path);

// Writes the folder's changes to IndexedDB when a sync marked it changed; "" or a one-line error
// (the folder stays marked, so the next flush tries again).
std::string web_storage_flush_if_changed();

}  // namespace kly::platform
