#include "engine/engine.h"

#include "engine/expr_context.h"
#include "engine/memory.h"
#include "engine/page_cache.h"

namespace kly::engine {

Engine::Engine(FileSystem& files)
    : files_(&files), blocks_(std::make_unique<BlockRegistry>()),
      expr_(std::make_unique<ExprContext>(*this)) {}

Engine::~Engine() {
  try {
    drop_shared_cache();
    if (field_text != nullptr) mem_free(*this, field_text);
  } catch (...) {
    // Every table is closed by now: a page left unwritten here has no owner to report to.
  }
}

void Engine::use_files(FileSystem* files) {
  files_ = files != nullptr ? files : &posix_file_system();
}

// The shared cache holds 4,096 index and memo pages (2 MB, the page cache SQLite gives a
// database by default) rather than the original 16. Measured with bench_index: at 10,000 rows the
// whole moves index (1.5 MB) stays in memory, so an insert reads no index page and each changed
// page is written once at the commit, in runs; at 100,000 rows the inserts made 104,000 index
// reads and 70,000 writes instead of 314,000 and 123,000 with 256 pages, and the seeks 449,000
// index reads instead of 694,000; 16,384 and 32,768 pages gave no clear further gain at 100,000
// rows (timings within the shared machine's noise). The size costs nothing per access (the cache
// is found through a hash map) nor per commit (a file's changed pages are listed). Nothing a user
// or another program sees depends on it: changed pages are written back at every commit and
// close as before, and in the shared modes a page is read again when another program changed the
// file, whatever its time in the cache.
constexpr uint32_t kSharedCacheBytes = 4096 * 512;

PageCache* Engine::shared_cache() {
  if (shared_ == nullptr) shared_ = cache_create(*this, 512, kSharedCacheBytes, 2);
  return shared_;
}

void Engine::drop_shared_cache() {
  PageCache* c = shared_;
  shared_ = nullptr;
  cache_destroy(c);
}

}  // namespace kly::engine
