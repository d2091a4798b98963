// Bringing an index back in line with its table after the program was stopped in the middle of
// writing them (a kill or a power cut between the table's and the index's writes). Opening a
// table first walks its index and compares every entry with the record it names; an index that
// is unsound or disagrees with a sound table is built again from the table under a new name and
// then put in place of the old one, which is kept beside it as NAME.bad; a stop during the rebuild
// leaves the old file for the next try. An index whose header is not this table's index is left alone (opening it reports it).
#pragma once

#include <string>
#include <vector>

#include "engine/file_system.h"
#include "movedb/schema.h"

namespace kly::engine {
class Engine;
}

namespace kly::movedb {

// What is wrong with the index file's header for this table (empty when it is the header of this
// table's index: sound, with the key expression, key length and key type of the definition).
// Files are read through the file system given; a file that cannot be opened or read raises
// errno with its name.
std::string index_header_problem(const std::string& path, const TableDef& def,
                                 engine::FileSystem& fs = engine::posix_file_system());

// Every problem found between the table file and its index file: the tree checker's findings and
// each entry whose key is not the key of its record. A table file shorter than its header or its
// record count gives one problem beginning with "table:"; one that cannot be read raises errno.
std::vector<std::string> index_problems(const std::string& table_path,
                                        const std::string& index_path, const TableDef& def,
                                        engine::FileSystem& fs = engine::posix_file_system());

// Where a rebuilt index keeps the file it replaced: NAME.bad.
std::string bad_index_file(const std::string& index);

// Rebuilds the index when index_problems finds anything and the table and the index header are
// usable; the old file is kept as bad_index_file(index). Returns true when the index was rebuilt.
// Engine errors of the rebuild are raised.
bool mend_index(engine::Engine& engine, const std::string& table_path,
                const std::string& index_path, const TableDef& def);

}  // namespace kly::movedb
