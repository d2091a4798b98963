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
//   6. a page is in its file's list of changed pages exactly when it is changed, so a flush costs
//      the changed pages, not the cache's size
//   7. in a cache that keeps one clean page, the spare is the only unchanged page with an owner
#include "engine/page_cache.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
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
  Page* next_changed = nullptr;  // the owner's list of changed pages
  Page* prev_changed = nullptr;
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
  // Set by cache_keep_one_clean_page: pages are kept for their changes only; of the unchanged
  // pages only the one used last stays (spare), and a page written back leaves its file unless
  // it is the one used last.
  bool one_clean_page = false;
  Page* spare = nullptr;
};

struct PageFile {
  PageCache* cache = nullptr;
  PageSource* source = nullptr;
  uint16_t read_mask = 0;
  uint16_t write_mask = 0;
  bool runs = false;  // when set, adjacent changed pages go in one call
  bool pages_lost = false;
  Page* changed = nullptr;  // the changed pages, in no order
  size_t changed_count = 0;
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

void mark_changed(Page* p) {
  if (p->changed) return;
  PageFile* f = p->owner;
  if (f->cache->spare == p) f->cache->spare = nullptr;
  p->changed = true;
  p->prev_changed = nullptr;
  p->next_changed = f->changed;
  if (f->changed != nullptr) f->changed->prev_changed = p;
  f->changed = p;
  ++f->changed_count;
}

void clear_changed(Page* p) {
  if (!p->changed) return;
  PageFile* f = p->owner;
  (p->prev_changed ? p->prev_changed->next_changed : f->changed) = p->next_changed;
  if (p->next_changed != nullptr) p->next_changed->prev_changed = p->prev_changed;
  p->next_changed = p->prev_changed = nullptr;
  --f->changed_count;
  p->changed = false;
}

// Takes the page away from its file (it stays in the list as a free page).
void disown(PageCache* c, Page* p) {
  if (p->owner != nullptr) {
    clear_changed(p);
    c->owned.erase(PageKey{p->owner, p->number});
  }
  p->owner = nullptr;
  if (c->spare == p) c->spare = nullptr;
}

// In a cache that keeps one clean page: the page leaves its file and goes to the old end of the
// list, where the next page needed takes it first.
void let_go(PageCache* c, Page* p) {
  disown(c, p);
  unlink(c, p);
  (c->oldest ? c->oldest->older : c->newest) = p;
  p->newer = c->oldest;
  p->older = nullptr;
  c->oldest = p;
}

// The longest run of adjacent pages written in one call (a run of table records or index pages
// of at most 64 KB for 1 KB pages).
constexpr size_t kMaxRunPages = 64;

// Writes a run of changed pages of one file with consecutive numbers in one call of the file's
// run writer and marks them written.
void write_run(PageFile* f, Page* const* run, size_t count) {
  if (count == 1 || !f->runs) {
    for (size_t i = 0; i < count; ++i) {
      f->source->write_page(run[i]->data, run[i]->number);
      clear_changed(run[i]);
    }
    return;
  }
  const size_t size = f->cache->page_size;
  std::vector<uint8_t> buffer(count * size);
  for (size_t i = 0; i < count; ++i) std::memcpy(buffer.data() + i * size, run[i]->data, size);
  f->source->write_run(buffer.data(), run[0]->number, static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) clear_changed(run[i]);
}

// After a run is written, a cache that keeps one clean page lets its pages go, but for the page
// used last, which stays as the spare (as a single page would).
void written(PageFile* f, Page* const* run, size_t count) {
  PageCache* c = f->cache;
  if (!c->one_clean_page) return;
  for (size_t i = 0; i < count; ++i) {
    Page* p = run[i];
    if (p != c->newest) {
      let_go(c, p);
      continue;
    }
    if (c->spare != nullptr && c->spare != p) let_go(c, c->spare);
    c->spare = p;
  }
}

// Writes a changed page back before its reuse. With a run writer the changed pages that follow
// it in the file go along (appended records leave the cache in the order they were made, so the
// next ones are then written already).
void write_back(Page* p) {
  PageFile* f = p->owner;
  Page* run[kMaxRunPages] = {p};
  size_t count = 1;
  if (f->runs) {
    PageCache* c = f->cache;
    while (count < kMaxRunPages && p->number + count > p->number) {
      auto it = c->owned.find(PageKey{f, static_cast<uint32_t>(p->number + count)});
      if (it == c->owned.end() || !it->second->changed) break;
      run[count++] = it->second;
    }
  }
  write_run(f, run, count);
  written(f, run, count);
}

// Returns the page of (file, number), reading it when it is not cached or its state matches mask.
Page* get_page(PageFile* f, uint32_t number, uint16_t mask) {
  PageCache* c = f->cache;
  if (auto it = c->owned.find(PageKey{f, number}); it != c->owned.end()) {
    Page* p = it->second;
    move_to_front(c, p);
    if ((p->state & mask) != 0) p->state = f->source->read_page(p->data, number);
    return p;
  }
  Page* p = nullptr;
  if (c->spare != nullptr) {
    p = c->spare;  // the one clean page of a cache that keeps one
    if (p->owner != f) p->owner->pages_lost = true;
    move_to_front(c, p);
  } else if (c->page_count >= c->max_pages && c->oldest != nullptr) {
    p = c->oldest;
    if (p->changed) {
      PageFile* owner = p->owner;
      write_back(p);
      owner->pages_lost = true;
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
  if (p->owner != nullptr) {
    clear_changed(p);
    entry = c->owned.extract(PageKey{p->owner, p->number});
  }
  p->owner = nullptr;  // until the read succeeds the page belongs to nobody
  if (c->spare == p) c->spare = nullptr;
  p->state = f->source->read_page(p->data, number);
  p->owner = f;
  p->number = number;
  if (c->one_clean_page) {
    if (c->spare != nullptr && c->spare != p) let_go(c, c->spare);  // left by a write-back run
    c->spare = p;
  }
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
  for (PageFile* f : c->files) {
    f->changed = nullptr;
    f->changed_count = 0;
  }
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

void PageCacheDestroyer::operator()(PageCache* cache) const noexcept {
  try {
    cache_destroy(cache);
  } catch (...) {
    // Its pages are freed all the same; the failure has nobody to go to.
  }
}

void cache_resize(PageCache* cache, uint32_t budget) {
  for (PageFile* f : cache->files) cache_flush(f, 0, false);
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

PageFile* cache_attach(PageCache* cache, PageSource& source) {
  auto* f = new PageFile;
  f->cache = cache;
  f->source = &source;
  cache->files.push_back(f);
  return f;
}

void cache_write_runs(PageFile* file) { file->runs = true; }

void cache_keep_one_clean_page(PageCache* cache) { cache->one_clean_page = true; }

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
  mark_changed(p);
  return p->data;
}

void cache_flush(PageFile* file, uint16_t mask, bool drop) {
  // The changed pages go in page order, adjacent ones in runs.
  std::vector<Page*> due;
  due.reserve(file->changed_count);
  for (Page* p = file->changed; p != nullptr; p = p->next_changed)
    if (mask == 0 || (p->state & mask) != 0) due.push_back(p);
  std::sort(due.begin(), due.end(), [](const Page* a, const Page* b) { return a->number < b->number; });
  for (size_t i = 0; i < due.size();) {
    size_t n = 1;
    while (i + n < due.size() && n < kMaxRunPages && due[i + n]->number == due[i]->number + n) ++n;
    write_run(file, &due[i], n);
    written(file, &due[i], n);
    i += n;
  }
  if (drop) {
    for (Page* p : pages_of(file)) {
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
    bool listed = false;
    for (const Page* q = p->owner->changed; q != nullptr && !listed; q = q->next_changed)
      listed = q == p;
    if (listed != p->changed)
      report("page " + std::to_string(i) + (p->changed ? " is changed but not listed as changed"
                                                      : " is listed as changed but is not"));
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
  if (cache->one_clean_page) {
    for (const Page* p : pages)
      if (p->owner != nullptr && !p->changed && p != cache->spare)
        report("a clean page other than the spare is kept");
  }
  if (cache->spare != nullptr && (cache->spare->owner == nullptr || cache->spare->changed))
    report("the spare page is free or changed");
  for (const PageFile* f : cache->files) {
    if (f->cache != cache) report("an attached file names another cache");
    size_t listed = 0;
    for (const Page* q = f->changed; q != nullptr && listed <= cache->page_count; q = q->next_changed)
      ++listed;
    if (listed != f->changed_count)
      report("a file lists " + std::to_string(listed) + " changed pages, its count says " +
             std::to_string(f->changed_count));
  }
  return problems;
}

std::vector<uint32_t> cache_changed_pages(const PageFile* file) {
  std::vector<uint32_t> numbers;
  numbers.reserve(file->changed_count);
  for (const Page* p = file->changed; p != nullptr; p = p->next_changed)
    numbers.push_back(p->number);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

bool cache_pages_lost(const PageFile* file) { return file->pages_lost; }

}  // namespace kly::engine
