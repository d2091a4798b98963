// Indexes built whole (ndx_build): a table of key sets, each built bottom up over a table that
// already holds its records, must pass the tree checker with every record once, walk in the
// order a one-at-a-time build gives (equal keys in record order), find every key by seek and by
// exact find, use the fewest pages the format allows, and take further inserts and deletes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <filesystem>
#include <random>

#include "engine/error_codes.h"
#include "engine/expr_codes.h"
#include "engine/ndx_build.h"
#include "ndx_fixture.h"

namespace kly::engine::testing {
namespace {

struct KeySet {
  const char* name;
  int width;     // key field width (the key length of a character index)
  bool numeric;  // index on N instead of K
  int count;     // records
  // The key of record r (1-based), as the K text or the N value.
  std::string (*text)(int r);
  double (*number)(int r);
  int levels;    // expected depth of the built tree
  uint32_t pages;  // expected pages in the tree
};

std::string distinct(int r) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%07d", (r * 7919) % 100003);
  return std::string(60, 'p') + buf;
}
std::string short_key(int r) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", (r * 7919) % 9973);
  return buf;
}
std::string few_values(int r) { return "k" + std::to_string(r % 5); }
std::string one_value(int) { return "same"; }
double no_number(int) { return 0; }
double signed_number(int r) { return ((r * 37) % 1001 - 500) / 4.0; }

// 69-character keys hold 6 keys a page (7 children a non-leaf page); 4-character keys 42;
// numeric keys 31.
const KeySet kSets[] = {
    {"empty", 69, false, 0, distinct, no_number, 1, 1},
    {"one key", 69, false, 1, distinct, no_number, 1, 1},
    {"exactly one page", 69, false, 6, distinct, no_number, 1, 1},
    {"one key more than a page", 69, false, 7, distinct, no_number, 2, 3},
    {"seven full leaves under one root", 69, false, 42, distinct, no_number, 2, 8},
    // 8 leaves: 7 children for the first page above would leave the last with one; it takes
    // one from its neighbour (6 + 2).
    {"last page above would hold one child", 69, false, 43, distinct, no_number, 3, 11},
    {"many levels", 69, false, 3000, distinct, no_number, 5, 586},
    {"duplicate keys across pages", 69, false, 200, few_values, no_number, 3, 34 + 5 + 1},
    {"every key equal", 4, false, 500, one_value, no_number, 2, 12 + 1},
    {"short keys", 4, false, 2000, short_key, no_number, 3, 48 + 2 + 1},
    {"numeric keys", 8, true, 1000, distinct, signed_number, 3, 33 + 2 + 1},
};

class NdxBuild : public ScratchDir {
 protected:
  // A table with K (width), N and P holding count records, no index.
  void make_records(const KeySet& s) {
    FieldDescriptor fields[] = {field("K", 'C', s.width), field("N", 'N', 15, 4),
                                field("P", 'C', 6)};
    Caught c = catch_error([&] {
      dbf_create(engine_, path("t.dbf").c_str(), 3, fields);
      Table t = dbf_open(engine_, path("t.dbf").c_str(), 0);
      for (int r = 1; r <= s.count; ++r) {
        dbf_append(*t);
        uint8_t* rec = dbf_write_record(*t);
        std::memset(rec, ' ', static_cast<size_t>(s.width) + 15 + 6);
        const std::string k = s.text(r);
        std::memcpy(rec, k.data(), std::min<size_t>(k.size(), static_cast<size_t>(s.width)));
        char n[32];
        std::snprintf(n, sizeof n, "%15.4f", s.number(r));
        std::memcpy(rec + s.width, n, 15);
      }
      dbf_close(t);
    });
    ASSERT_EQ(c.code, 0) << c.message;
  }

  // Creates the index file and adds every record: built whole, or inserted one at a time.
  void make_index(const KeySet& s, const std::string& name, bool whole) {
    Caught c = catch_error([&] {
      ndx_create(engine_, path(name).c_str(), s.numeric ? "N" : "K", s.numeric ? 1 : 0,
                 s.numeric ? 8 : s.width);
      Table t = dbf_open(engine_, path("t.dbf").c_str(), 0);
      const int slot = ndx_open(*t, path(name).c_str(), 1);
      NdxIndex& ix = *ndx_slot(*t, slot);
      if (whole) {
        ASSERT_TRUE(ndx_is_empty(ix));
        ndx_add_all(*t, slot);
      } else {
        for (uint32_t r = 1; r <= t->record_count; ++r) {
          dbf_goto(*t, static_cast<int32_t>(r), 0);
          const std::string key = ndx_record_key(ix, *t);
          const auto* bytes = reinterpret_cast<const uint8_t*>(key.data());
          if (!ndx_find_entry(ix, bytes, r)) ndx_insert(ix, bytes, r);
        }
        ix.depth = -1;
      }
      dbf_close(t);
    });
    ASSERT_EQ(c.code, 0) << c.message;
  }
};

std::vector<uint32_t> records_of(const NdxTreeReport& r) {
  std::vector<uint32_t> out;
  for (const NdxEntryRef& e : r.entries) out.push_back(e.record);
  return out;
}

TEST_F(NdxBuild, KeySetsBuiltWholeAreSoundFullAndFindEveryKey) {
  for (const KeySet& s : kSets) {
    SCOPED_TRACE(s.name);
    make_records(s);
    make_index(s, "whole.ndx", true);
    make_index(s, "inserted.ndx", false);

    const NdxTreeReport whole = check_tree_file(path("whole.ndx"), s.count);
    ASSERT_TRUE(whole.ok()) << problems_of(whole);
    const NdxTreeReport inserted = check_tree_file(path("inserted.ndx"), s.count);
    ASSERT_TRUE(inserted.ok()) << problems_of(inserted);

    // The same entries in the same order as keys inserted one at a time, record by record.
    ASSERT_EQ(whole.entries.size(), static_cast<size_t>(s.count));
    EXPECT_EQ(records_of(whole), records_of(inserted));
    for (size_t i = 0; i < whole.entries.size() && i < inserted.entries.size(); ++i)
      ASSERT_EQ(whole.entries[i].key, inserted.entries[i].key) << i;

    // The fewest pages: every leaf full but the last.
    const int kpp = ndx_keys_per_page(s.numeric ? 8 : s.width);
    EXPECT_EQ(whole.depth, s.levels);
    EXPECT_EQ(whole.pages, s.pages);
    EXPECT_EQ(whole.leaf_pages, s.count == 0 ? 1u : static_cast<uint32_t>((s.count + kpp - 1) / kpp));
    const std::vector<uint32_t> levels = ndx_built_level_pages(static_cast<uint64_t>(s.count), kpp);
    EXPECT_EQ(levels.size(), static_cast<size_t>(s.levels));
    EXPECT_EQ(std::accumulate(levels.begin(), levels.end(), 0u), s.pages);
    EXPECT_LE(whole.pages, inserted.pages);
    if (s.count >= 40 * kpp) {  // small trees have an upper level mostly empty
      EXPECT_GT(whole.fill(static_cast<uint16_t>(kpp)), 0.9);
    }
    // The file holds the tree's pages and the header, nothing else, and every non-leaf page
    // holds a key besides its trailing pointer.
    EXPECT_EQ(std::filesystem::file_size(path("whole.ndx")), (s.pages + 1) * 512u);
    const std::vector<uint8_t> bytes = read_file(path("whole.ndx"));
    for (size_t at = 512; at + 512 <= bytes.size(); at += 512) {
      uint8_t buf[kNdxPageBuffer] = {};
      std::memcpy(buf, bytes.data() + at, 512);
      const NdxPage page{buf, ndx_entry_size(s.numeric ? 8 : s.width)};
      if (!page.is_leaf()) {
        EXPECT_GE(page.key_count(), 1u) << "page " << at / 512;
      }
    }

    // Every key is found: a seek lands on the first record of that key, and each (key, record)
    // entry is found exactly.
    std::map<std::string, uint32_t> first_of;
    for (const NdxEntryRef& e : whole.entries) first_of.emplace(e.key, e.record);
    Caught c = catch_error([&] {
      Table t = dbf_open(engine_, path("t.dbf").c_str(), 0);
      ndx_open(*t, path("whole.ndx").c_str(), 1);
      NdxIndex& ix = *ndx_slot(*t, 1);
      dbf_set_exact(engine_, true);
      for (const auto& [key, record] : first_of) {
        const bool found = s.numeric
                               ? dbf_seek_number(*t, ndx_get_number(
                                                         reinterpret_cast<const uint8_t*>(key.data()))) == 1
                               : dbf_seek_bytes(*t, key.data(), key.size()) == 1;
        ASSERT_TRUE(found) << record;
        EXPECT_EQ(t->current, record);
      }
      dbf_set_exact(engine_, false);
      for (const NdxEntryRef& e : whole.entries)
        ASSERT_TRUE(ndx_find_entry(ix, reinterpret_cast<const uint8_t*>(e.key.data()), e.record))
            << e.record;
      // Full pages take more keys by the one-at-a-time algorithm (splits), and lose them again.
      for (int i = 0; i < 3 * kpp; ++i) {
        dbf_append(*t);
        uint8_t* rec = dbf_write_record(*t);
        std::memset(rec, ' ', static_cast<size_t>(s.width) + 15 + 6);
        const std::string k = s.text(i * 13 + 5);
        std::memcpy(rec, k.data(), std::min<size_t>(k.size(), static_cast<size_t>(s.width)));
        std::memcpy(rec + s.width, "         1.0000", 15);
      }
      dbf_flush(*t);
      NdxTreeReport grown = check_tree(ix.header, [&](uint32_t n, uint8_t* page) {
        std::memcpy(page, cache_read_page(ix.file, n), kNdxPageSize);
        return true;
      }, static_cast<long>(t->record_count));
      EXPECT_TRUE(grown.ok()) << problems_of(grown);
      std::mt19937 rng(3);
      for (int i = 0; i < s.count / 2; ++i) {
        const NdxEntryRef& e = whole.entries[rng() % whole.entries.size()];
        if (ndx_find_entry(ix, reinterpret_cast<const uint8_t*>(e.key.data()), e.record))
          ndx_delete(ix);
      }
      NdxTreeReport shrunk = check_tree(ix.header, [&](uint32_t n, uint8_t* page) {
        std::memcpy(page, cache_read_page(ix.file, n), kNdxPageSize);
        return true;
      });
      EXPECT_TRUE(shrunk.ok()) << problems_of(shrunk);
      dbf_close(t);
    });
    ASSERT_EQ(c.code, 0) << c.message;
    engine_.drop_shared_cache();
    std::filesystem::remove(path("t.dbf"));
  }
}

TEST_F(NdxBuild, AnIndexHoldingKeysTakesTheMissingOnesOneAtATime) {
  const KeySet s{"partial", 69, false, 30, distinct, no_number, 0, 0};
  make_records(s);
  Caught c = catch_error([&] {
    ndx_create(engine_, path("p.ndx").c_str(), "K", 0, 69);
    Table t = dbf_open(engine_, path("t.dbf").c_str(), 0);
    ndx_open(*t, path("p.ndx").c_str(), 1);
    NdxIndex& ix = *ndx_slot(*t, 1);
    dbf_goto(*t, 4, 0);
    const std::string key = ndx_record_key(ix, *t);
    ASSERT_FALSE(ndx_find_entry(ix, reinterpret_cast<const uint8_t*>(key.data()), 4));
    ndx_insert(ix, reinterpret_cast<const uint8_t*>(key.data()), 4);
    EXPECT_FALSE(ndx_is_empty(ix));
    ndx_add_all(*t, 1);
    dbf_close(t);
  });
  ASSERT_EQ(c.code, 0) << c.message;
  const NdxTreeReport r = check_tree_file(path("p.ndx"), 30);
  EXPECT_TRUE(r.ok()) << problems_of(r);
  EXPECT_GT(r.pages, 6u);  // pages split as they filled: more than the 5 leaves and a root
}

TEST_F(NdxBuild, AKeyThatCannotBeComputedLeavesTheIndexEmpty) {
  const KeySet s{"bad key", 69, false, 20, distinct, no_number, 0, 0};
  make_records(s);
  Caught c = catch_error([&] {
    // A logical value is no key.
    ndx_create(engine_, path("b.ndx").c_str(), "K=K", 0, 69);
    Table t = dbf_open(engine_, path("t.dbf").c_str(), 0);
    ndx_open(*t, path("b.ndx").c_str(), 1);
    ndx_build(*t, 1);
  });
  EXPECT_EQ(c.code, kErrExprType);
  const NdxTreeReport r = check_tree_file(path("b.ndx"));
  EXPECT_TRUE(r.ok()) << problems_of(r);
  EXPECT_TRUE(r.entries.empty());
}

}  // namespace
}  // namespace kly::engine::testing
