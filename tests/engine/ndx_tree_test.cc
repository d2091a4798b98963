// The tree on its own and under damage: deleting every entry in several orders (parent keys
// kept up to date, emptied pages unlinked, a multi-level tree ending as an empty index that takes
// new keys), and damaged files that must raise engine errors, never crash or loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/error_codes.h"
#include "ndx_fixture.h"

namespace kly::engine::testing {
namespace {

// Each key is 64 'k' bytes followed by a five-digit zero-padded number, 69 bytes in all to match
// the key length the indexes here are made with; 42 gives 64 k's then "00042", so keys sort in
// numeric order.
std::string key69(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%05d", i);
  return std::string(64, 'k') + buf;
}

// Checks an index that is still open by reading its pages through the cache, so changes not yet
// written to the file are checked too; the page reader never reports a failure.
NdxTreeReport check_open(NdxIndex& ix) {
  return check_tree(ix.header, [&](uint32_t n, uint8_t* page) {
    std::memcpy(page, cache_read_page(ix.file, n), kNdxPageSize);
    return true;
  });
}

// A key and record pair already present is not inserted again, so a repeated call changes nothing.
void add(NdxIndex& ix, const std::string& key, uint32_t rec) {
  auto k = reinterpret_cast<const uint8_t*>(key.data());
  if (!ndx_find_entry(ix, k, rec)) ndx_insert(ix, k, rec);
}

// ndx_delete removes the entry that ndx_find_entry has just located, so the find must come first;
// a pair not in the index gives false and deletes nothing.
bool remove(NdxIndex& ix, const std::string& key, uint32_t rec) {
  if (!ndx_find_entry(ix, reinterpret_cast<const uint8_t*>(key.data()), rec)) return false;
  ndx_delete(ix);
  return true;
}

TEST_F(NdxTest, DeletingEveryEntryLeavesAnEmptyIndexThatTakesNewKeys) {
  const int n = 300;
  for (const char* order : {"ascending", "descending", "shuffled"}) {
    SCOPED_TRACE(order);
    std::vector<int> ids(n);
    for (int i = 0; i < n; ++i) ids[i] = i + 1;
    // A fixed seed gives the same insertion order in each of the three rounds; in the shuffled
    // round the same generator then also shuffles the deletion order.
    std::mt19937 rng(7);
    std::shuffle(ids.begin(), ids.end(), rng);  // insertion order
    Caught c = catch_error([&] {
      ndx_create(engine_, path("d.ndx").c_str(), "K", 0, 69);
      Index ix = ndx_open_file(engine_, path("d.ndx").c_str(), 1);
      // id % 97 makes many keys equal (ids 1, 98, 195 and 292 all get key 1), so only the record
      // number tells those entries apart when they are found and deleted.
      for (int id : ids) add(*ix, key69(id % 97), static_cast<uint32_t>(id));
      EXPECT_GE(check_open(*ix).depth, 3);

      std::vector<int> del = ids;
      if (std::string(order) == "ascending") std::sort(del.begin(), del.end());
      if (std::string(order) == "descending") std::sort(del.rbegin(), del.rend());
      if (std::string(order) == "shuffled") std::shuffle(del.begin(), del.end(), rng);
      std::vector<int> left = ids;
      // The tree is checked and its entries counted after every deletion, so a broken parent key
      // or a badly unlinked page fails at the deletion that caused it.
      for (int id : del) {
        ASSERT_TRUE(remove(*ix, key69(id % 97), static_cast<uint32_t>(id))) << id;
        left.erase(std::find(left.begin(), left.end(), id));
        NdxTreeReport r = check_open(*ix);
        ASSERT_TRUE(r.ok()) << "after deleting " << id << "\n" << problems_of(r);
        ASSERT_EQ(r.entries.size(), left.size());
      }
      uint8_t root[kNdxPageBuffer];
      ndx_load_page(*ix, ix->header.root, root);
      EXPECT_EQ(ndx_get32(root), 0u);      // no keys
      EXPECT_EQ(ndx_get32(root + 4), 0u);  // and a leaf
      // Adding keys after the last deletion shows that the emptied root still works as a leaf that
      // takes new entries.
      for (int i = 1; i <= 40; ++i) add(*ix, key69(i), static_cast<uint32_t>(i));
      NdxTreeReport r = check_open(*ix);
      EXPECT_TRUE(r.ok()) << problems_of(r);
      EXPECT_EQ(r.entries.size(), 40u);
      ndx_close_file(ix);
    });
    ASSERT_EQ(c.code, 0) << c.message;
    NdxTreeReport r = check_tree_file(path("d.ndx"));
    EXPECT_TRUE(r.ok()) << problems_of(r);
    // Dropping the cached pages keeps this round's pages of d.ndx from being read in the next
    // round, which makes the file again.
    engine_.drop_shared_cache();
  }
}

// Damaged copies of a three-level index. Each must be reported by the checker and, used through
// a table, raise an engine error (12297 where the damage lies in the tree) and stop.
TEST_F(NdxTest, DamagedIndexesRaiseAndNeverLoop) {
  make_table(69);
  ASSERT_EQ(catch_error([&] {
              // 37 and 150 share no factor, so i from 1 to 150 yields each of 0..149 exactly once
              // in a scattered order: 1 gives 37, 2 gives 74, 5 gives 35.
              for (int i = 1; i <= 150; ++i) append_key(key69((i * 37) % 150));
            }).code, 0);
  close_table();
  const std::vector<uint8_t> good = read_file(path("t.ndx"));
  // The header's first word is the root page; a page starts at its number times 512, and the word
  // 4 bytes into a non-leaf page is its first child.
  const uint32_t root = ndx_get32(good.data());
  const uint32_t child = ndx_get32(good.data() + root * 512 + 4);  // level 1, first page
  const uint32_t grandchild = ndx_get32(good.data() + child * 512 + 4);
  ASSERT_NE(ndx_get32(good.data() + grandchild * 512 + 4 + 4), 0u) << "expected a leaf";

  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    int code;  // the first error expected, 0: any engine error
  } cases[] = {
      {"child beyond the pages in use",
       [&](auto& b) { ndx_put32(&b[root * 512 + 4], 999); }, kErrBadIndex},
      {"child pointing at the root (cycle)",
       [&](auto& b) { ndx_put32(&b[child * 512 + 4], root); }, kErrBadIndex},
      {"child pointing at itself",
       [&](auto& b) { ndx_put32(&b[child * 512 + 4], child); }, kErrBadIndex},
      {"non-leaf child pointing at a leaf of another level",
       [&](auto& b) { ndx_put32(&b[root * 512 + 4], grandchild); }, kErrBadIndex},
      {"key count beyond a page", [&](auto& b) { ndx_put32(&b[root * 512], 7); }, kErrBadIndex},
      {"key count with high bytes",
       [&](auto& b) { ndx_put32(&b[child * 512], 0x01000002); }, kErrBadIndex},
      {"leaf key count beyond a page",
       [&](auto& b) { ndx_put32(&b[grandchild * 512], 200); }, kErrBadIndex},
      {"key length that does not fit the entry size",
       [&](auto& b) { ndx_put16(&b[12], 90); }, kErrBadIndex},
      {"key length over 100", [&](auto& b) { ndx_put16(&b[12], 200); }, kErrBadIndex},
      {"key length 0", [&](auto& b) { ndx_put16(&b[12], 0); }, kErrBadIndex},
      {"wrong entry size", [&](auto& b) { ndx_put16(&b[18], 76); }, kErrBadIndex},
      {"root beyond the next free page", [&](auto& b) { ndx_put32(&b[0], 5000); }, kErrBadIndex},
      {"leaf entry with record 0",
       [&](auto& b) { ndx_put32(&b[grandchild * 512 + 4 + 4], 0); }, kErrBadIndex},
      {"file cut short", [&](auto& b) { b.resize(3 * 512); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages a fresh copy of the good file, so damage never piles up from one case to
    // the next.
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    write_file(path("t.ndx"), bytes);
    EXPECT_FALSE(check_tree_file(path("t.ndx"), 150).ok());

    // Only the first failing attempt's code is kept; the later attempts still run, so they must
    // also end without a crash or a hang.
    int first = 0;
    auto attempt = [&](const std::function<void()>& fn) {
      Caught got = catch_error(fn);
      if (first == 0) first = got.code;
    };
    attempt([&] {
      t_ = dbf_open(engine_, path("t.dbf").c_str(), 0);
      ndx_open(*t_, path("t.ndx").c_str(), 1);
    });
    // When the open itself raises, slot 1 stays empty and the open's code is the first error.
    if (ndx_slot(*t_, 1) != nullptr) {
      attempt([&] {
        // The cap of 1000 steps ends a walk caught in a cycle; 150 entries need far fewer. The
        // first step goes to the first entry (origin 0), later steps move on by one (origin 1).
        for (int i = 0; i < 1000 && dbf_status(*t_) != kPastEnd; ++i) dbf_go(*t_, 1, i ? 1 : 0);
      });
      attempt([&] {
        // The walk back starts at the last entry (n 0, origin 2) and then steps by -1 until the
        // table is before its start.
        for (int i = 0; i < 1000 && dbf_status(*t_) != kBeforeStart; ++i)
          dbf_go(*t_, i ? -1 : 0, i ? 1 : 2);
      });
      attempt([&] { dbf_seek(*t_, key69(75).c_str()); });
      attempt([&] {
        for (int i = 0; i < 20; ++i) append_key(key69(i * 7));
        dbf_flush(*t_);
      });
    }
    if (c.code != 0) {
      EXPECT_EQ(first, c.code);
    } else {
      EXPECT_NE(first, 0);
    }
    close_table_quietly();
    engine_.drop_shared_cache();
  }
}

}  // namespace
}  // namespace kly::engine::testing
