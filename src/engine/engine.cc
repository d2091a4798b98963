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

// The shared cache holds 256 index and memo pages (128 KB) rather than the original 16: with the
// cache found by a hash map its size costs nothing per access, and the moves index bench
// (bench_index, 100,000 rows) ran inserts 10-20 % faster with 64 to 256 pages than with 16, with
// no further gain up to 4,096 (the leaves of a large index are touched at random, so only the
// upper levels stay; the system's file cache serves the rest). Nothing a user or another program
// sees depends on the size: changed pages are written back at every commit and close as before,
// and in the shared modes a page is read again when another program changed the file, whatever
// its time in the cache.
constexpr uint32_t kSharedCacheBytes = 256 * 512;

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
