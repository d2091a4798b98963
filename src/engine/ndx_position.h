// Positioning a table in the order of its controlling index (slot 1): first, last, next and
// previous entries with dbf_go, and seeking the first entry that matches a text with dbf_seek.
// The exact switch decides whether a seek text is a key prefix (off) or a whole key (on).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/dbf_table.h"

namespace kly::engine {

// Origin 0: the n-th entry from the first (1 = first); 1: n entries from the current record;
// 2: n entries after the last (0 = last). Other origins raise 12292. Moving before the first entry
// leaves the table on the first one with status 3 (12293 when it already was before the start);
// moving after the last leaves it past the end (status 2, record count + 1). Without a controlling
// index this is dbf_goto. Returns the record number.
uint32_t dbf_go(DbfTable& t, int32_t n, int origin);

// Makes current the record of the first entry matching text and returns 1; otherwise leaves the
// table past its end and returns 0. For a numeric index the text is read as a number. Without a
// controlling index raises 12296.
int dbf_seek(DbfTable& t, const char* text);
// The same with key bytes as given (a numeric index takes 8 bytes of a double) or a number.
int dbf_seek_bytes(DbfTable& t, const void* key, size_t length);
int dbf_seek_number(DbfTable& t, double key);

// The engine's exact matching switch (off at start).
void dbf_set_exact(Engine& engine, bool on);

}  // namespace kly::engine
