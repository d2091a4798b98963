// The index side of the shared open modes; see ndx_shared.h.
#include "engine/ndx_shared.h"

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/file_io.h"
#include "engine/locks.h"
#include "engine/page_cache.h"

namespace kly::engine {

void ndx_lock_all(DbfTable& t) {
  for (NdxIndex* ix : t.index_slots) {
    if (ix == nullptr || ix->locked) continue;
    lock_semaphore(*ix->engine, ix->fd, false);
    ix->locked = true;
  }
}

void ndx_unlock_all(DbfTable& t) {
  for (NdxIndex* ix : t.index_slots) {
    if (ix == nullptr || !ix->locked) continue;
    ix->locked = false;
    ErrorFrame frame;
    frame.run([&] { lock_semaphore(*ix->engine, ix->fd, true); });
  }
}

void ndx_reload_if_changed(NdxIndex& ix) {
  uint8_t head[kNdxHeaderCopy];
  read_exact_at(ix.engine->files(), ix.fd, 0, head, sizeof head);
  if (head[20] == ix.header.write_counter) return;
  // Pages this program changed under the lock are its own work and go to the file first.
  cache_flush(ix.file, 2, true);
  NdxHeader fresh = ndx_decode_header(head);
  if (!ndx_header_problem(fresh).empty() || fresh.key_length != ix.header.key_length ||
      fresh.key_type != ix.header.key_type)
    ndx_damaged(ix);
  ix.header = fresh;
  ix.header_changed = false;
  ix.depth = -1;
}

void ndx_refresh_shared(DbfTable& t) {
  if (t.open_mode == kSingleUser) return;
  ErrorFrame frame;
  int code = frame.run([&] {
    ndx_lock_all(t);
    for (NdxIndex* ix : t.index_slots)
      if (ix != nullptr) ndx_reload_if_changed(*ix);
  });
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
}

}  // namespace kly::engine
