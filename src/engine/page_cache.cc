// Page cache. Pages are kept in a list ordered most recently used first, and found by (file,
// page number) through a hash map, so a lookup, a use and a reuse cost the same whatever the
// cache's size. A page belongs to at most one attached file. Invariants (checked by cache_check
// in tests):
//   1. page_count == pages in the list <= max(max_pages, 1)
//   2. every page's owner is null or an attached file of this cache
//   3. no two pages have the same (owner, page number) with a non-null owner; the map holds
//      exactly the pages with an owner, under their (owner, number)
//   4. a page without an owner is not changed
//   5. every attached file belongs to this cache
#include "engine/page_cache.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/error.h"
#include "engine/error_codes.h"
#include "engine/memory.h"

namespace kly::engine {

struct Page {
  PageFile* owner = nullptr;
  uint32_t number = 0;
  uint16_t state = 0;
  bool changed = false;
  uint8_t* data = nullptr;
  Page* newer = nullptr;  // toward the most recently used
  Page* older = nullptr;
};

struct PageKey {
  const PageFile* file;
  uint32_t number;
  bool operator==(const PageKey&) const = default;
};

struct PageKeyHash {
  size_t operator()(const PageKey& k) const {
    return std::hash<const void*>()(k.file) ^ (static_cast<size_t>(k.number) * 0x9E3779B97F4A7C15u);
  }
};

struct PageCache {
  explicit PageCache(Engine& e) : engine(e) {}
  Engine& engine;  // its memory blocks hold the pages' data
  uint16_t max_pages = 0;
  uint16_t min_pages = 0;
  uint16_t page_size = 0;
  size_t page_count = 0;
  Page* newest = nullptr;  // the list, most recently used first
  Page* oldest = nullptr;
  std::unordered_map<PageKey, Page*, PageKeyHash> owned;
  std::vector<PageFile*> files;
};

struct PageFile {
  PageCache* cache = nullptr;
  void* owner = nullptr;
  uint16_t read_mask = 0;
  uint16_t write_mask = 0;
  PageReader reader = nullptr;
  PageWriter writer = nullptr;
  bool pages_lost = false;
};

namespace {

uint16_t max_for_budget(uint16_t page_size, uint32_t budget, uint16_t minimum) {
  uint32_t n = page_size == 0 ? 0 : budget / page_size;
  if (n < minimum) n = minimum;
  return static_cast<uint16_t>(std::min<uint32_t>(n, 0xFFFF));
}

void unlink(PageCache* c, Page* p) {
  (p->newer ? p->newer->older : c->newest) = p->older;
  (p->older ? p->older->newer : c->oldest) = p->newer;
  p->newer = p->older = nullptr;
}

void push_front(PageCache* c, Page* p) {
  p->older = c->newest;
  p->newer = nullptr;
  (c->newest ? c->newest->newer : c->oldest) = p;
  c->newest = p;
}

void move_to_front(PageCache* c, Page* p) {
  if (c->newest == p) return;
  unlink(c, p);
  push_front(c, p);
}

// Takes the page away from its file (it stays in the list as a free page).
void disown(PageCache* c, Page* p) {
  if (p->owner != nullptr) c->owned.erase(PageKey{p->owner, p->number});
  p->owner = nullptr;
  p->changed = false;
}

void write_back(Page* p) {
  p->owner->writer(p->owner->owner, p->data, p->number);
  p->changed = false;
}

// Returns the page of (file, number), reading it when it is not cached or its state matches mask.
Page* get_page(PageFile* f, uint32_t number, uint16_t mask) {
  PageCache* c = f->cache;
  if (auto it = c->owned.find(PageKey{f, number}); it != c->owned.end()) {
    Page* p = it->second;
    move_to_front(c, p);
    if ((p->state & mask) != 0) p->state = f->reader(f->owner, p->data, number);
    return p;
  }
  Page* p = nullptr;
  if (c->page_count >= c->max_pages && c->oldest != nullptr) {
    p = c->oldest;
    if (p->changed) {
      write_back(p);
      p->owner->pages_lost = true;
    }
    if (p->owner != nullptr && p->owner != f) p->owner->pages_lost = true;
    move_to_front(c, p);
  } else {
    p = new Page;
    p->data = static_cast<uint8_t*>(mem_calloc(c->engine, 1, c->page_size, kTagPageCache));
    push_front(c, p);
    ++c->page_count;
  }
  // The map's entry of a reused page moves to its new key, so a cache that is full takes nothing
  // from the heap (a record read stays free of allocations).
  decltype(c->owned)::node_type entry;
  if (p->owner != nullptr) entry = c->owned.extract(PageKey{p->owner, p->number});
  p->owner = nullptr;  // until the read succeeds the page belongs to nobody
  p->changed = false;
  p->state = f->reader(f->owner, p->data, number);
  p->owner = f;
  p->number = number;
  if (entry.empty()) {
    c->owned.emplace(PageKey{f, number}, p);
  } else {
    entry.key() = PageKey{f, number};
    entry.mapped() = p;
    c->owned.insert(std::move(entry));
  }
  return p;
}

void free_pages(PageCache* c) {
  for (Page* p = c->newest; p != nullptr;) {
    Page* next = p->older;
    mem_free(c->engine, p->data);
    delete p;
    p = next;
  }
  c->newest = c->oldest = nullptr;
  c->page_count = 0;
  c->owned.clear();
}

// The file's pages, in page-number order (written back in file order).
std::vector<Page*> pages_of(const PageFile* file) {
  std::vector<Page*> out;
  for (Page* p = file->cache->newest; p != nullptr; p = p->older)
    if (p->owner == file) out.push_back(p);
  std::sort(out.begin(), out.end(), [](const Page* a, const Page* b) { return a->number < b->number; });
  return out;
}

}  // namespace

PageCache* cache_create(Engine& engine, uint16_t page_size, uint32_t budget, uint16_t minimum) {
  auto* c = new PageCache(engine);
  c->page_size = page_size;
  c->min_pages = minimum;
  c->max_pages = max_for_budget(page_size, budget, minimum);
  return c;
}

void cache_destroy(PageCache* cache) {
  if (cache == nullptr) return;
  // Every file is detached and every page freed even when a write-back fails; the first failure
  // passes on afterwards.
  std::exception_ptr failure;
  while (!cache->files.empty()) {
    try {
      cache_detach(cache->files.back());
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  free_pages(cache);
  delete cache;
  if (failure) std::rethrow_exception(failure);
}

void cache_resize(PageCache* cache, uint32_t budget) {
  for (Page* p = cache->newest; p != nullptr; p = p->older) {
    if (p->changed) write_back(p);
  }
  for (Page* p = cache->newest; p != nullptr; p = p->older) {
    if (p->owner != nullptr) p->owner->pages_lost = true;
  }
  free_pages(cache);
  cache->max_pages = max_for_budget(cache->page_size, budget, cache->min_pages);
}

uint16_t cache_page_size(const PageCache* cache) { return cache->page_size; }
uint16_t cache_page_count(const PageCache* cache) {
  return static_cast<uint16_t>(cache->page_count);
}
uint16_t cache_max_pages(const PageCache* cache) { return cache->max_pages; }

PageFile* cache_attach(PageCache* cache, void* owner, PageReader reader, PageWriter writer) {
  auto* f = new PageFile;
  f->cache = cache;
  f->owner = owner;
  f->reader = reader;
  f->writer = writer;
  cache->files.push_back(f);
  return f;
}

void cache_set_masks(PageFile* file, uint16_t read_mask, uint16_t write_mask) {
  file->read_mask = read_mask;
  file->write_mask = write_mask;
}

void cache_detach(PageFile* file) {
  if (file == nullptr) return;
  // The file leaves the cache even when a write-back fails; the failure is raised afterwards.
  struct Remove {
    PageFile* f;
    ~Remove() {
      PageCache* cache = f->cache;
      for (Page* p = cache->newest; p != nullptr; p = p->older) {
        if (p->owner == f) disown(cache, p);
      }
      std::erase(cache->files, f);
      delete f;
    }
  } remove{file};
  cache_flush(file, 0, true);
}

uint8_t* cache_read_page(PageFile* file, uint32_t page) {
  return get_page(file, page, file->read_mask)->data;
}

uint8_t* cache_write_page(PageFile* file, uint32_t page) {
  Page* p = get_page(file, page, file->write_mask);
  p->changed = true;
  return p->data;
}

void cache_flush(PageFile* file, uint16_t mask, bool drop) {
  const std::vector<Page*> pages = pages_of(file);
  for (Page* p : pages) {
    if (p->changed && (mask == 0 || (p->state & mask) != 0)) write_back(p);
  }
  if (drop) {
    for (Page* p : pages) {
      if (!p->changed) disown(file->cache, p);
    }
  }
}

std::string cache_check(const PageCache* cache) {
  std::string problems;
  auto report = [&](const std::string& text) { problems += text + "\n"; };
  std::vector<const Page*> pages;
  const Page* newer = nullptr;
  for (const Page* p = cache->newest; p != nullptr && pages.size() <= cache->page_count;
       p = p->older) {
    if (p->newer != newer) report("the list of pages is broken");
    newer = p;
    pages.push_back(p);
  }
  if (pages.size() != cache->page_count || cache->oldest != newer)
    report("the list holds " + std::to_string(pages.size()) + " pages, the count says " +
           std::to_string(cache->page_count));
  size_t limit = std::max<size_t>(cache->max_pages, 1);
  if (pages.size() > limit) {
    report("cache holds " + std::to_string(pages.size()) + " pages, limit " +
           std::to_string(limit));
  }
  size_t owned = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    const Page* p = pages[i];
    if (p->owner == nullptr) {
      if (p->changed) report("free page " + std::to_string(i) + " is marked changed");
      continue;
    }
    ++owned;
    if (std::find(cache->files.begin(), cache->files.end(), p->owner) == cache->files.end()) {
      report("page " + std::to_string(i) + " belongs to a file not attached here");
    }
    auto it = cache->owned.find(PageKey{p->owner, p->number});
    if (it == cache->owned.end() || it->second != p)
      report("page " + std::to_string(i) + " is not found under its file and number");
    for (size_t j = i + 1; j < pages.size(); ++j) {
      const Page* q = pages[j];
      if (q->owner == p->owner && q->number == p->number) {
        report("page number " + std::to_string(p->number) + " cached twice for one file");
      }
    }
  }
  if (owned != cache->owned.size()) report("the map holds pages that no file owns");
  for (const PageFile* f : cache->files) {
    if (f->cache != cache) report("an attached file names another cache");
  }
  return problems;
}

bool cache_pages_lost(const PageFile* file) { return file->pages_lost; }

}  // namespace kly::engine
