// The index file as written: a new file, sizes per key length, the errors of creation, and the
// page picture after the first split of a full root leaf.
#include <gtest/gtest.h>

#include "engine/error_codes.h"
#include "engine/ndx_format.h"
#include "ndx_fixture.h"

namespace kly::engine::testing {
namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t at) { return ndx_get32(b.data() + at); }
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return ndx_get16(b.data() + at); }

TEST_F(NdxTest, NewIndexIsHeaderAndOneEmptyLeaf) {
  ASSERT_EQ(catch_error([&] {
              ndx_create(engine_, path("m.ndx").c_str(), "FRS+TURN+SRC+DST", 0, 69);
            }).code,
            0);
  std::vector<uint8_t> b = read_file(path("m.ndx"));
  ASSERT_EQ(b.size(), 1024u);
  EXPECT_EQ(le32(b, 0), 1u);   // root
  EXPECT_EQ(le32(b, 4), 2u);   // next free page
  EXPECT_EQ(le32(b, 8), 0u);
  EXPECT_EQ(le16(b, 12), 69);  // key length
  EXPECT_EQ(le16(b, 14), 6);   // keys per page
  EXPECT_EQ(le16(b, 16), 0);   // character keys
  EXPECT_EQ(le16(b, 18), 80);  // entry size
  EXPECT_EQ(b[20], 0);         // write counter
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[24])), "FRS+TURN+SRC+DST");
  for (size_t t = 24 + 16; t < 512; ++t) ASSERT_EQ(b[t], 0) << "page 0 byte " << t;
  for (size_t i = 512; i < 1024; ++i) ASSERT_EQ(b[i], 0) << "page 1 byte " << i;
}

TEST(NdxLayout, SizesFollowTheKeyLength) {
  struct Case {
    int key_length, entry_size, keys_per_page;
  } cases[] = {{1, 12, 42}, {4, 12, 42}, {5, 16, 31}, {6, 16, 31}, {8, 16, 31},
               {9, 20, 25}, {69, 80, 6},  {100, 108, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key_length);
    EXPECT_EQ(ndx_entry_size(c.key_length), c.entry_size);
    EXPECT_EQ(ndx_keys_per_page(c.key_length), c.keys_per_page);
    NdxHeader h = ndx_new_header(c.key_length, false);
    EXPECT_EQ(ndx_header_problem(h), "");
  }
}

TEST_F(NdxTest, CreationRefusesBadKeysAndNumericKeysAreEightBytes) {
  std::string long_expr(488, 'K');
  struct Case {
    const char* name;
    std::string expr;
    int numeric, key_length;
    int code;
  } cases[] = {
      {"expression of 488 characters", long_expr, 0, 10, kErrKeyTooLong},
      {"expression of 487 characters", long_expr.substr(1), 0, 10, 0},
      {"key length 0", "K", 0, 0, kErrKeyLength},
      {"key length 101", "K", 0, 101, kErrKeyLength},
      {"key length 100", "K", 0, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Caught got = catch_error([&] {
      ndx_create(engine_, path("x.ndx").c_str(), c.expr.c_str(), c.numeric, c.key_length);
    });
    EXPECT_EQ(got.code, c.code);
    if (c.code != 0) {
      EXPECT_NE(got.message.find("x.ndx"), std::string::npos);
    }
  }
  ASSERT_EQ(catch_error([&] { ndx_create(engine_, path("n.ndx").c_str(), "N", 1, 15); }).code,
            0);
  std::vector<uint8_t> b = read_file(path("n.ndx"));
  EXPECT_EQ(le16(b, 12), 8);
  EXPECT_EQ(le16(b, 16), 1);
  EXPECT_EQ(le16(b, 18), 16);
}

// Six 69-byte keys fill the root leaf; the seventh splits it: the first three entries go to page
// 2, three stay in page 1, the new key joins the proper half, and page 3 becomes the root.
TEST_F(NdxTest, FirstSplitOfAFullRootLeaf) {
  struct Case {
    const char* seventh;
    std::vector<std::string> page2, page1;
  } cases[] = {
      {"A", {"A", "B", "D", "F"}, {"H", "J", "L"}},
      {"E", {"B", "D", "E", "F"}, {"H", "J", "L"}},
      {"G", {"B", "D", "F"}, {"G", "H", "J", "L"}},
      {"M", {"B", "D", "F"}, {"H", "J", "L", "M"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seventh);
    make_table(69);
    ASSERT_EQ(catch_error([&] {
                for (const char* k : {"L", "D", "H", "B", "J", "F", c.seventh}) append_key(k);
              }).code, 0);
    close_table();
    std::vector<uint8_t> b = read_file(path("t.ndx"));
    ASSERT_EQ(b.size(), 4u * 512);
    EXPECT_EQ(le32(b, 0), 3u);
    EXPECT_EQ(le32(b, 4), 4u);
    auto keys_of = [&](uint32_t page) {
      std::vector<std::string> keys;
      size_t base = page * 512;
      for (uint32_t i = 0; i < le32(b, base); ++i) {
        EXPECT_EQ(le32(b, base + 4 + i * 80), 0u);  // leaf: no child
        keys.push_back(std::string(1, static_cast<char>(b[base + 4 + i * 80 + 8])));
      }
      return keys;
    };
    EXPECT_EQ(keys_of(2), c.page2);
    EXPECT_EQ(keys_of(1), c.page1);
    size_t root = 3 * 512;
    EXPECT_EQ(le32(b, root), 1u);
    EXPECT_EQ(le32(b, root + 4), 2u);          // child: page 2
    EXPECT_EQ(le32(b, root + 8), 0u);          // no record number
    EXPECT_EQ(b[root + 12], c.page2.back()[0]);  // the greatest key of page 2
    EXPECT_EQ(le32(b, root + 4 + 80), 1u);     // trailing pointer to page 1
    NdxTreeReport r = check_tree_file(path("t.ndx"), 7);
    EXPECT_TRUE(r.ok()) << problems_of(r);
    std::filesystem::remove(path("t.dbf"));
    std::filesystem::remove(path("t.ndx"));
    engine_.drop_shared_cache();
  }
}

}  // namespace
}  // namespace kly::engine::testing
