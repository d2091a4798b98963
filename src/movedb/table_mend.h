// The checks a table file passes before it is opened, and the mends of what a program stopped in
// the middle of writing can leave. The records are written before the record count, so a stop can
// leave whole records past the count (taken in), a record cut short at the end of the file (moved
// to a side file NAME.part, never deleted) or, after a power cut, a count ahead of the records the
// file holds (lowered to them) or records the disk never received whole (holding zeros; the
// count lowered before the first of them and the records from it on moved to NAME.part). Temporary files of a stopped creation or index rebuild are
// removed. Each mend is reported as one line for the user. A table that is not this table at all
// is refused before anything is written.
#pragma once

#include <string>
#include <vector>

#include "engine/file_system.h"
#include "movedb/schema.h"

namespace kly::movedb {

// Checks the table file at path against its definition and mends it as above: returns the line
// that tells the mend, none when the file was sound. Raises
// kErrBadHeader with "PATH: problem" (nothing written) when the header is not that of the
// definition, and the file error when it cannot be read or written.
// Every file call goes through the file system given.
std::vector<std::string> mend_table(engine::FileSystem& fs, const std::string& path,
                                    const TableDef& def);

// The checks that can refuse a table, run before anything is written: its header (as
// mend_table's) and, with header_rows (the moves table), the "W" and "B" header rows, which must
// be live rows of the table (kErrNoWhiteHeader, kErrNoBlackHeader with "PATH: ...").
// Reads only.
void check_table(engine::FileSystem& fs, const std::string& path, const TableDef& def,
                 bool header_rows);

// Records of the count whose flag is none of a record's (" ", "*", "+", "-"): each is appended
// to NAME.part (synced) and then made a free row (flag " ", the free mark as the first field's
// first character), the table synced. One line when any was found, else none.
std::vector<std::string> mend_flags(engine::FileSystem& fs, const std::string& path,
                                    const TableDef& def);

// Removes the temporary files a stopped program can leave beside a table and its index (NAME.tmp
// of a creation, NAME.new of an index rebuild); one line per file removed.
std::vector<std::string> remove_leftovers(engine::FileSystem& fs, const std::string& table,
                                          const std::string& index);

// The side file that takes the bytes of a cut record at the end of a table.
std::string cut_record_file(const std::string& table);

}  // namespace kly::movedb
