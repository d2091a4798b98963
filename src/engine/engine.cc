#include "engine/engine.h"

#include "engine/memory.h"
#include "engine/page_cache.h"

namespace kly::engine {

Engine::Engine(FileSystem& files) : files_(&files) {}

Engine::~Engine() {
  try {
    drop_shared_cache();
    if (field_text != nullptr) mem_free(field_text);
  } catch (...) {
    // Every table is closed by now: a page left unwritten here has no owner to report to.
  }
}

void Engine::use_files(FileSystem* files) {
  files_ = files != nullptr ? files : &posix_file_system();
}

PageCache* Engine::shared_cache() {
  if (shared_ == nullptr) shared_ = cache_create(512, 8192, 2);
  return shared_;
}

void Engine::drop_shared_cache() {
  PageCache* c = shared_;
  shared_ = nullptr;
  cache_destroy(c);
}

}  // namespace kly::engine
