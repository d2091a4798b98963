// The index side of the shared open modes; see ndx_shared.h.
#include "engine/ndx_shared.h"

#include <cstring>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/file_io.h"
#include "engine/locks.h"
#include "engine/page_cache.h"

namespace kly::engine {

void ndx_lock_all(DbfTable& t) {
  for (NdxIndex* ix : slot_indexes(t)) {
    // An index already flagged is skipped, so a second call does not lock it again; the flag is
    // set only after the lock succeeds, so unlock releases only locks actually taken.
    if (ix == nullptr || ix->locked) continue;
    lock_semaphore(*ix->engine, ix->fd, false);
    ix->locked = true;
  }
}

void ndx_unlock_all(DbfTable& t) {
  for (NdxIndex* ix : slot_indexes(t)) {
    if (ix == nullptr || !ix->locked) continue;
    // The flag is cleared first and any unlock error is caught here, so this can run in cleanup
    // paths without raising.
    ix->locked = false;
    ErrorFrame frame(*ix->engine);
    frame.run([&] { lock_semaphore(*ix->engine, ix->fd, true); });
  }
}

namespace {

struct FileState {
  uint64_t size = 0;
  int64_t mtime_ns = 0, ctime_ns = 0;
};

FileState file_state(const NdxIndex& ix) {
  FileStatus st;
  if (ix.engine->files().status(ix.fd, st) != 0) raise_errno(ix.path.c_str());
  return {st.size, st.modified_ns, st.changed_ns};
}

}  // namespace

void ndx_note_file_state(NdxIndex& ix) {
  const FileState now = file_state(ix);
  ix.seen_size = now.size;
  ix.seen_mtime_ns = now.mtime_ns;
  ix.seen_ctime_ns = now.ctime_ns;
}

void ndx_reload_if_changed(NdxIndex& ix) {
  uint8_t head[kNdxHeaderCopy];
  read_exact_at(ix.engine->files(), ix.fd, 0, head, sizeof head);
  uint8_t mine[kNdxHeaderCopy] = {};
  ndx_encode_header(ix.header, mine);
  const FileState now = file_state(ix);
  // A header change of this program's own not yet written is not another program's.
  const bool same_header = ix.header_changed || std::memcmp(head, mine, sizeof head) == 0;
  // Header, size and both change times all as last seen: nothing to reload.
  if (same_header && now.size == ix.seen_size &&
      now.mtime_ns == ix.seen_mtime_ns && now.ctime_ns == ix.seen_ctime_ns)
    return;
  // Pages this program changed under the lock are its own work and go to the file first.
  cache_flush(ix.file, 2, true);
  NdxHeader fresh = ndx_decode_header(head);
  // The new header must be usable and keep this index's key length and type, or the index is
  // treated as damaged.
  if (!ndx_header_problem(fresh).empty() || fresh.key_length != ix.header.key_length ||
      fresh.key_type != ix.header.key_type)
    ndx_damaged(ix);
  ix.header = fresh;
  ix.header_changed = false;
  // A depth of -1 marks the search path as invalid, so positioning searches again.
  ix.depth = -1;
  ndx_note_file_state(ix);
}

void ndx_refresh_shared(DbfTable& t) {
  if (t.open_mode == kSingleUser) return;
  ErrorFrame frame(*t.engine);
  int code = frame.run([&] {
    ndx_lock_all(t);
    for (NdxIndex* ix : slot_indexes(t))
      if (ix != nullptr) ndx_reload_if_changed(*ix);
  });
  // The indexes are unlocked whether or not the reload failed; a failure is then raised again with
  // its code and message.
  ndx_unlock_all(t);
  if (code != 0) {
    std::string message = frame.message() ? frame.message() : "";
    raise(frame.code(), message.empty() ? nullptr : message.c_str());
  }
}

void ndx_write_shared(NdxIndex& ix) {
  ++ix.header.write_counter;
  ndx_encode_header(ix.header, cache_write_page(ix.file, 0));
  ix.header_changed = false;
  cache_flush(ix.file, 0, false);
  // Noting the state after this write keeps the next reload check from taking this program's own
  // write for another program's.
  ndx_note_file_state(ix);
}

}  // namespace kly::engine
