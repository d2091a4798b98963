#include "engine/page_cache.h"

#include <map>
#include <random>

#include "engine/error_codes.h"
#include "table_fixture.h"

namespace kly::engine {
namespace {

using testing::catch_error;

// An in-memory file of pages: counts reads and writes, reports a settable state, and can be told
// to fail its next write.
struct FakeFile final : PageSource {
  std::map<uint32_t, std::vector<uint8_t>> pages;
  uint16_t page_size = 8;
  int reads = 0, writes = 0, runs = 0;
  uint16_t state = 0;
  bool fail_write = false;

  uint16_t read_page(uint8_t* buffer, uint32_t n) override {
    ++reads;
    auto it = pages.find(n);
    if (it == pages.end()) {
      std::memset(buffer, 0, page_size);
    } else {
      std::memcpy(buffer, it->second.data(), page_size);
    }
    return state;
  }
  void write_page(const uint8_t* buffer, uint32_t n) override {
    if (fail_write) {
      fail_write = false;
      raise(28);
    }
    ++writes;
    pages[n].assign(buffer, buffer + page_size);
  }
  void write_run(const uint8_t* buffer, uint32_t first, uint32_t count) override {
    if (fail_write) {
      fail_write = false;
      raise(28);
    }
    ++runs;
    for (uint32_t i = 0; i < count; ++i)
      pages[first + i].assign(buffer + i * page_size, buffer + (i + 1) * page_size);
  }
};

class Cache : public ::testing::Test {
 protected:
  void TearDown() override { cache_destroy(cache_); }
  PageFile* attach(FakeFile& f) { return cache_attach(cache_, f); }
  template <class Fn>
  testing::Caught catch_error(Fn&& fn) {
    return testing::catch_error(engine_, std::forward<Fn>(fn));
  }
  Engine engine_;
  PageCache* cache_ = cache_create(engine_, 8, 32, 2);  // four pages of eight bytes
};

TEST_F(Cache, MaximumFromBudgetAndMinimum) {
  struct Case {
    uint16_t page_size;
    uint32_t budget;
    uint16_t minimum, expected;
  } cases[] = {{512, 8192, 2, 16}, {37, 0, 0, 0}, {512, 100, 2, 2}, {8, 32, 2, 4}};
  for (const Case& c : cases) {
    PageCache* k = cache_create(engine_, c.page_size, c.budget, c.minimum);
    EXPECT_EQ(cache_max_pages(k), c.expected);
    cache_destroy(k);
  }
}

TEST_F(Cache, SinglePageCacheWritesBackOnReuse) {
  PageCache* single = cache_create(engine_, 8, 0, 0);
  FakeFile f;
  PageFile* pf = cache_attach(single, f);
  cache_write_page(pf, 1)[0] = 'a';
  EXPECT_EQ(f.writes, 0);
  cache_read_page(pf, 2);
  EXPECT_EQ(cache_page_count(single), 1);
  EXPECT_EQ(f.writes, 1);
  EXPECT_EQ(f.pages[1][0], 'a');
  EXPECT_TRUE(cache_pages_lost(pf));
  cache_destroy(single);
}

TEST_F(Cache, LeastRecentlyUsedPageIsReused) {
  FakeFile f;
  PageFile* pf = attach(f);
  for (uint32_t n = 1; n <= 4; ++n) cache_write_page(pf, n)[0] = static_cast<uint8_t>(n);
  cache_read_page(pf, 1);  // 1 becomes most recent; 2 is now the oldest
  EXPECT_EQ(f.reads, 4);
  cache_read_page(pf, 5);
  EXPECT_EQ(f.writes, 1);
  ASSERT_EQ(f.pages.count(2), 1u) << "page 2 was the least recently used";
  EXPECT_EQ(f.pages[2][0], 2);
  cache_read_page(pf, 1);
  cache_read_page(pf, 3);
  EXPECT_EQ(f.reads, 5) << "pages 1 and 3 are still cached";
  cache_flush(pf, 0, false);
  EXPECT_EQ(f.writes, 4);
  cache_flush(pf, 0, false);
  EXPECT_EQ(f.writes, 4) << "a flushed page is clean";
}

TEST_F(Cache, MasksDecideRereadsAndWriteBacks) {
  FakeFile f;
  PageFile* pf = attach(f);
  f.state = 1;  // unstable
  cache_read_page(pf, 1);
  cache_read_page(pf, 1);
  EXPECT_EQ(f.reads, 1) << "masks 0 never read again";
  cache_set_masks(pf, 1, 0);
  cache_read_page(pf, 1);
  EXPECT_EQ(f.reads, 2);
  cache_write_page(pf, 1)[0] = 'x';
  EXPECT_EQ(f.reads, 2) << "the write mask is 0";
  f.state = 2;
  cache_flush(pf, 2, false);
  EXPECT_EQ(f.writes, 0) << "the page's state (1) does not match mask 2";
  cache_flush(pf, 1, false);
  EXPECT_EQ(f.writes, 1);
}

TEST_F(Cache, FlushWithDropAndDetach) {
  FakeFile a, b;
  PageFile* pa = attach(a);
  PageFile* pb = attach(b);
  cache_write_page(pa, 1)[0] = 'a';
  cache_write_page(pb, 1)[0] = 'b';
  cache_flush(pa, 0, true);
  EXPECT_EQ(a.writes, 1);
  cache_read_page(pa, 1);
  EXPECT_EQ(a.reads, 2) << "a dropped page is read again";
  cache_detach(pb);
  EXPECT_EQ(b.writes, 1);
  EXPECT_EQ(b.pages[1][0], 'b');
  EXPECT_EQ(cache_page_count(cache_), 3) << "free pages stay in the cache; new ones are added until the maximum";
}

TEST_F(Cache, FailedWriteBackKeepsThePageChanged) {
  FakeFile f;
  PageCache* single = cache_create(engine_, 8, 0, 0);
  PageFile* pf = cache_attach(single, f);
  cache_write_page(pf, 1)[0] = 'z';
  f.fail_write = true;
  EXPECT_EQ(catch_error([&] { cache_read_page(pf, 2); }).code, 28);
  cache_flush(pf, 0, false);
  EXPECT_EQ(f.pages[1][0], 'z') << "the change survived the failed write";
  cache_destroy(single);
}

TEST_F(Cache, ResizeWritesBackAndFrees) {
  FakeFile f;
  PageFile* pf = attach(f);
  for (uint32_t n = 1; n <= 3; ++n) cache_write_page(pf, n)[0] = 'r';
  cache_resize(cache_, 80);
  EXPECT_EQ(f.writes, 3);
  EXPECT_EQ(cache_page_count(cache_), 0);
  EXPECT_EQ(cache_max_pages(cache_), 10);
  cache_resize(cache_, 0);
  EXPECT_EQ(cache_max_pages(cache_), 2) << "not below the minimum";
}

// Adjacent changed pages go to a file with a run writer in one call per run, in page order, at a
// flush and when the oldest of them is reused; a failed run leaves every page of it changed.
TEST_F(Cache, AdjacentChangedPagesGoInRuns) {
  FakeFile f;
  PageFile* pf = attach(f);
  cache_write_runs(pf);
  for (uint32_t n : {7u, 3u, 4u}) cache_write_page(pf, n)[0] = static_cast<uint8_t>('a' + n);
  f.fail_write = true;
  EXPECT_EQ(catch_error([&] { cache_flush(pf, 0, false); }).code, 28);
  EXPECT_EQ(cache_check(cache_), "");
  cache_flush(pf, 0, false);
  EXPECT_EQ(f.runs, 1) << "3 and 4 in one run";
  EXPECT_EQ(f.writes, 1) << "7 alone";
  EXPECT_EQ(f.pages[3][0], 'd');
  EXPECT_EQ(f.pages[4][0], 'e');
  EXPECT_EQ(f.pages[7][0], 'h');
  // Four pages fit: making 10-13 reuses 3, 4 and 7 (already written), then 10 goes with 11-13.
  for (uint32_t n = 10; n <= 14; ++n) cache_write_page(pf, n)[0] = static_cast<uint8_t>(n);
  EXPECT_EQ(f.runs, 2);
  EXPECT_EQ(f.writes, 1);
  EXPECT_EQ(f.pages[13][0], 13);
  EXPECT_EQ(cache_check(cache_), "");
  cache_detach(pf);
}

// Random reads and writes over two files (one written in runs) against a plain model of their
// contents, in a plain cache and in one that keeps one clean page.
TEST(CacheModel, MatchesAModelUnderRandomUse) {
  Engine engine;
  for (bool one_clean : {false, true}) {
    SCOPED_TRACE(one_clean ? "one clean page" : "plain");
    PageCache* cache = cache_create(engine, 8, 32, 2);  // four pages of eight bytes
    if (one_clean) cache_keep_one_clean_page(cache);
    FakeFile files[2];
    PageFile* pfs[2] = {cache_attach(cache, files[0]),
                        cache_attach(cache, files[1])};
    cache_write_runs(pfs[1]);
    std::map<std::pair<int, uint32_t>, uint8_t> model;
    std::mt19937 rng(42);
    for (int step = 0; step < 5000; ++step) {
      int which = static_cast<int>(rng() % 2);
      uint32_t page = static_cast<uint32_t>(rng() % 12);
      if (rng() % 3 == 0) {
        uint8_t v = static_cast<uint8_t>(rng());
        cache_write_page(pfs[which], page)[3] = v;
        model[{which, page}] = v;
      } else {
        uint8_t expected = model.count({which, page}) ? model[{which, page}] : 0;
        ASSERT_EQ(cache_read_page(pfs[which], page)[3], expected) << "step " << step;
      }
      ASSERT_LE(cache_page_count(cache), 4);
      if (step % 50 == 0) cache_flush(pfs[which], 0, rng() % 2 == 0);
      ASSERT_EQ(cache_check(cache), "") << "step " << step;
    }
    cache_flush(pfs[0], 0, false);
    cache_flush(pfs[1], 0, false);
    for (auto& [key, v] : model) {
      ASSERT_EQ(files[key.first].pages[key.second][3], v);
    }
    EXPECT_GT(files[1].runs, 0);
    cache_destroy(cache);
  }
}

// A cache that keeps one clean page reads every page again but the one used last, while changed
// pages stay until a flush; of the pages written back only the one used last stays.
TEST(CacheModel, OneCleanPageReadsTheFileAgain) {
  Engine engine;
  PageCache* cache = cache_create(engine, 8, 0, 4);
  cache_keep_one_clean_page(cache);
  FakeFile f;
  PageFile* pf = cache_attach(cache, f);
  cache_read_page(pf, 1);
  cache_read_page(pf, 1);
  EXPECT_EQ(f.reads, 1) << "the page read last stays";
  cache_write_page(pf, 2)[0] = 'c';
  cache_read_page(pf, 3);
  cache_read_page(pf, 1);
  EXPECT_EQ(f.reads, 4) << "2 read for its change, 3, and 1 again";
  f.pages[3].assign(8, 'o');  // another writer
  EXPECT_EQ(cache_read_page(pf, 3)[0], 'o');
  EXPECT_EQ(cache_read_page(pf, 2)[0], 'c') << "a changed page stays";
  cache_write_page(pf, 4)[0] = 'd';  // read (6), then used last
  cache_read_page(pf, 2);            // used last now
  EXPECT_EQ(f.writes, 0);
  cache_flush(pf, 0, false);
  EXPECT_EQ(f.writes, 2);
  EXPECT_EQ(cache_check(cache), "");
  cache_read_page(pf, 2);
  EXPECT_EQ(f.reads, 6) << "the page used last stays after its write";
  EXPECT_EQ(cache_read_page(pf, 4)[0], 'd');
  EXPECT_EQ(f.reads, 7) << "another page written back is read again";
  cache_destroy(cache);
}

}  // namespace
}  // namespace kly::engine
