// Page cache: fixed-size pages kept in memory between accesses, most recently used first, reused
// least recently used first with write-back of changed pages. Each open table has its own cache
// (one record per page); all index and memo files share one cache of 512-byte pages (its size:
// engine.cc), each found by file and number in constant time whatever the cache's size. Files
// attach with the source their pages are read from and written to; masks decide which cached
// pages are read again (a page whose read state has a bit in common with the mask is re-read).
// Changed pages are written back in page order, adjacent ones in one call where the file allows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kly::engine {

class Engine;
struct PageCache;
struct PageFile;

// Where an attached file's pages come from and go to: a table's records, its memo blocks or an
// index's pages. REQUIRES: a source outlives its attachment (cache_detach or cache_destroy).
class PageSource {
 public:
  // Reads page `page` into buffer (page-size bytes) and returns its state (1 unstable, 2 stable in
  // the shared modes; 0 otherwise).
  virtual uint16_t read_page(uint8_t* buffer, uint32_t page) = 0;
  // Writes page `page` from buffer.
  virtual void write_page(const uint8_t* buffer, uint32_t page) = 0;
  // Writes `count` pages from `first` on, one after another in buffer, in one call (used only
  // after cache_write_runs).
  virtual void write_run(const uint8_t* buffer, uint32_t first, uint32_t count) {
    (void)buffer, (void)first, (void)count;
  }

 protected:
  PageSource() = default;
  ~PageSource() = default;
  PageSource(const PageSource&) = default;
  PageSource& operator=(const PageSource&) = default;
};

// The maximum page count is budget / page_size, not below minimum (0 keeps a single page). The
// pages' data are blocks of engine. REQUIRES: engine outlives the cache.
PageCache* cache_create(Engine& engine, uint16_t page_size, uint32_t budget, uint16_t minimum);
// Detaches every file (writing back changed pages) and releases every page.
void cache_destroy(PageCache* cache);
// Owns a cache that nobody destroyed: destroys it then, a failure to write back swallowed.
struct PageCacheDestroyer {
  void operator()(PageCache* cache) const noexcept;
};
using OwnedPageCache = std::unique_ptr<PageCache, PageCacheDestroyer>;
// From now on the cache keeps pages for their changes only: of the unchanged pages it keeps only
// the one used last (a page written back leaves the cache unless it is that one). So every other
// read goes to the file, as with a single page, while changes gather until a flush or until the
// cache is full of them.
void cache_keep_one_clean_page(PageCache* cache);
// Writes back and frees all pages, then sets the new maximum (not below the minimum).
void cache_resize(PageCache* cache, uint32_t budget);
uint16_t cache_page_size(const PageCache* cache);
uint16_t cache_page_count(const PageCache* cache);
uint16_t cache_max_pages(const PageCache* cache);

PageFile* cache_attach(PageCache* cache, PageSource& source);
void cache_set_masks(PageFile* file, uint16_t read_mask, uint16_t write_mask);
// Lets the cache write adjacent changed pages of the file in one call (write-back and flush),
// through its source's write_run.
void cache_write_runs(PageFile* file);
// Flushes the file with mask 0, removes it from its cache and releases it. Null is ignored.
void cache_detach(PageFile* file);

// The page's data (page-size bytes), valid until the next call on the same cache.
uint8_t* cache_read_page(PageFile* file, uint32_t page);
// As cache_read_page, and the page is marked changed.
uint8_t* cache_write_page(PageFile* file, uint32_t page);
// Writes back the file's changed pages whose state matches mask (0 matches all); with drop set,
// every page of the file is also taken away from it and stays in the cache as a free page.
void cache_flush(PageFile* file, uint16_t mask, bool drop);

// The numbers of the file's changed pages (not yet written back), in ascending order.
std::vector<uint32_t> cache_changed_pages(const PageFile* file);

// True when one of the file's pages was written back on reuse or handed to another file since the
// file was attached.
bool cache_pages_lost(const PageFile* file);

// Checks the cache's invariants and returns one line per problem found (empty when sound).
std::string cache_check(const PageCache* cache);

}  // namespace kly::engine
