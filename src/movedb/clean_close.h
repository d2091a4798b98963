// The clean-close mark of a table and its index: a small file beside the index (NAME.NDX.clean)
// written when the program has closed the pair with everything on the disk, holding the size and
// change times both files had then. Opening trusts an index without walking it only when the mark
// is there and both files are still as it describes; opening takes the mark away (durably) before
// anything is written, so after a kill, a power cut or another program's change the walk and mend
// run as they always did.
#pragma once

#include <string>

namespace kly::engine {
class Engine;
class FileSystem;
}

namespace kly::movedb {

// Where the mark of an index lives.
std::string clean_mark_file(engine::FileSystem& fs, const std::string& index);

// True when the mark is there and describes the two files as they are now.
// Every question goes through the engine's file system; one it cannot answer means no match.
bool clean_mark_matches(engine::Engine& engine, const std::string& table,
                        const std::string& index);

// Removes the mark if it is there and syncs the folder, so that no change made from now on can
// be found under an old mark. Raises errno with the mark's name on failure (also when the file
// system cannot tell whether the mark is there).
void clean_mark_remove(engine::Engine& engine, const std::string& index);

// Writes the mark for the two files as they are now, synced with its folder entry.
// REQUIRES: both files closed with every change synced.
void clean_mark_write(engine::Engine& engine, const std::string& table, const std::string& index);

}  // namespace kly::movedb
