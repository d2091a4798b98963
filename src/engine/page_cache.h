// Page cache: fixed-size pages kept in memory between accesses, most recently used first, reused
// least recently used first with write-back of changed pages. Each open table has its own cache
// (one record per page); all index and memo files share one cache of 512-byte pages (its size:
// engine.cc), each found by file and number in constant time whatever the cache's size. Files
// attach with a page reader and writer; masks decide which cached pages are read again (a page
// whose reader state has a bit in common with the mask is re-read). Changed pages are written
// back in page order, adjacent ones in one call where the file gives a run writer.
#pragma once

#include <cstdint>
#include <string>

namespace kly::engine {

class Engine;
struct PageCache;
struct PageFile;

// Reads page `page` of the owner into buffer (page-size bytes) and returns its state
// (1 unstable, 2 stable in the shared modes; 0 otherwise).
using PageReader = uint16_t (*)(void* owner, uint8_t* buffer, uint32_t page);
// Writes page `page` of the owner from buffer.
using PageWriter = void (*)(void* owner, const uint8_t* buffer, uint32_t page);
// Writes `count` pages of the owner from `first` on, one after another in buffer, in one call.
using PageRunWriter = void (*)(void* owner, const uint8_t* buffer, uint32_t first, uint32_t count);

// The maximum page count is budget / page_size, not below minimum (0 keeps a single page). The
// pages' data are blocks of engine. REQUIRES: engine outlives the cache.
PageCache* cache_create(Engine& engine, uint16_t page_size, uint32_t budget, uint16_t minimum);
// Detaches every file (writing back changed pages) and releases every page.
void cache_destroy(PageCache* cache);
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

PageFile* cache_attach(PageCache* cache, void* owner, PageReader reader, PageWriter writer);
void cache_set_masks(PageFile* file, uint16_t read_mask, uint16_t write_mask);
// Lets the cache write adjacent changed pages of the file in one call (write-back and flush).
void cache_set_run_writer(PageFile* file, PageRunWriter writer);
// Flushes the file with mask 0, removes it from its cache and releases it. Null is ignored.
void cache_detach(PageFile* file);

// The page's data (page-size bytes), valid until the next call on the same cache.
uint8_t* cache_read_page(PageFile* file, uint32_t page);
// As cache_read_page, and the page is marked changed.
uint8_t* cache_write_page(PageFile* file, uint32_t page);
// Writes back the file's changed pages whose state matches mask (0 matches all); with drop set,
// every page of the file is also taken away from it and stays in the cache as a free page.
void cache_flush(PageFile* file, uint16_t mask, bool drop);

// True when one of the file's pages was written back on reuse or handed to another file since the
// file was attached.
bool cache_pages_lost(const PageFile* file);

// Checks the cache's invariants and returns one line per problem found (empty when sound).
std::string cache_check(const PageCache* cache);

}  // namespace kly::engine
