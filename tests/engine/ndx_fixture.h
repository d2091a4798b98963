// Shared vocabulary of the index tests: a table with a character key field K (of the width under
// test), a number field N and a payload field P, an index on K or on N in slot 1, and ways to set
// a record's key, read the order back and run the tree checker on the live index.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/dbf_table.h"
#include "engine/ndx_check.h"
#include "engine/ndx_index.h"
#include "engine/ndx_position.h"
#include "engine/page_cache.h"
#include "table_fixture.h"

namespace kly::engine::testing {

class NdxTest : public ScratchDir {
 protected:
  void TearDown() override {
    if (t_) catch_error([&] { dbf_close(t_); });
    ScratchDir::TearDown();
  }

  // A table with K of `width` characters and an index in slot 1: on K, or on N when numeric.
  void make_table(int width, bool numeric = false) {
    width_ = width;
    FieldDescriptor fields[] = {field("K", 'C', width), field("N", 'N', 15, 4),
                                field("P", 'C', 6)};
    ASSERT_EQ(
        catch_error([&] { dbf_create(engine_, path("t.dbf").c_str(), 3, fields); }).code, 0);
    Caught c = catch_error([&] {
      ndx_create(engine_, path("t.ndx").c_str(), numeric ? "N" : "K", numeric ? 1 : 0,
                 numeric ? 8 : width);
      t_ = dbf_open(engine_, path("t.dbf").c_str(), 0);
      ndx_open(*t_, path("t.ndx").c_str(), 1);
    });
    ASSERT_EQ(c.code, 0) << c.message;
  }

  void reopen() {
    Caught c = catch_error([&] {
      dbf_close(t_);
      t_ = dbf_open(engine_, path("t.dbf").c_str(), 0);
      ndx_open(*t_, path("t.ndx").c_str(), 1);
    });
    ASSERT_EQ(c.code, 0) << c.message;
  }

  void close_table() {
    Caught c = catch_error([&] { dbf_close(t_); });
    ASSERT_EQ(c.code, 0) << c.message;
  }

  // Closes the table, ignoring what a damaged index raises on the way.
  void close_table_quietly() {
    catch_error([&] { dbf_close(t_); });
  }

  // The current record's K (blank-padded) and N.
  void write_key(const std::string& key) {
    uint8_t* r = dbf_write_record(*t_);
    std::memset(r, ' ', width_);
    std::memcpy(r, key.data(), std::min<size_t>(key.size(), width_));
  }
  void write_number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%15.4f", v);
    std::memcpy(dbf_write_record(*t_) + width_, text, 15);
  }
  uint32_t append_key(const std::string& key) {
    uint32_t n = dbf_append(*t_);
    write_key(key);
    return n;
  }
  std::string padded(const std::string& key) const {
    std::string k = key.substr(0, width_);
    k.resize(width_, ' ');
    return k;
  }

  NdxIndex& index() { return *ndx_slot(*t_, 1); }

  // The tree checker over the live index (through the page cache).
  NdxTreeReport check(long record_count = -1) {
    NdxIndex& ix = index();
    return check_tree(
        ix.header,
        [&](uint32_t n, uint8_t* page) {
          std::memcpy(page, cache_read_page(ix.file, n), kNdxPageSize);
          return true;
        },
        record_count);
  }

  // Record numbers in key order, walked with dbf_go forward (or back).
  std::vector<uint32_t> walk(bool backward = false) {
    std::vector<uint32_t> out;
    Caught c = catch_error([&] {
      uint32_t r = dbf_go(*t_, backward ? 0 : 1, backward ? 2 : 0);
      while (dbf_status(*t_) == kOnRecord && out.size() <= t_->record_count) {
        out.push_back(r);
        r = dbf_go(*t_, backward ? -1 : 1, 1);
      }
    });
    EXPECT_EQ(c.code, 0) << c.message;
    return out;
  }

  Table t_;
  size_t width_ = 0;
};

inline std::string problems_of(const NdxTreeReport& r) {
  std::string out;
  for (const auto& p : r.problems) out += p + "\n";
  return out;
}

}  // namespace kly::engine::testing
