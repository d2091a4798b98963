// The index checked against a model: seeded random appends, key changes and seeks on a table,
// compared after every step with an ordered multimap of (key, record number) kept in insertion
// order among equal keys, and walked by the tree checker. The runs grow trees of four or more
// levels through the 16-page shared cache, so pages are written back and read again throughout.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/error_codes.h"
#include "ndx_fixture.h"

namespace kly::engine::testing {
namespace {

struct ModelCase {
  const char* name;
  int width;      // K field width; the key length of a character index
  bool numeric;   // index on N instead
  int steps;
  int check_every;  // the full tree check runs every this many steps (and after the last)
  uint32_t seed;
};

class NdxModelTest : public NdxTest, public ::testing::WithParamInterface<ModelCase> {
 protected:
  struct KeyLess {
    bool numeric;
    // Character keys (and the shorter seek texts) compare as unsigned bytes, as std::string does.
    bool operator()(const std::string& a, const std::string& b) const {
      if (!numeric) return a < b;
      return ndx_compare_stored(reinterpret_cast<const uint8_t*>(a.data()),
                                reinterpret_cast<const uint8_t*>(b.data()), 8, 1) < 0;
    }
  };
  using Model = std::multimap<std::string, uint32_t, KeyLess>;

  std::string number_key(double v) {
    std::string k(8, '\0');
    ndx_put_number(reinterpret_cast<uint8_t*>(k.data()), v);
    return k;
  }

  // Keys with long shared prefixes and deliberate repeats, as position keys have.
  std::string character_key(std::mt19937& rng, int width) {
    static const char* kPieces = "pnbrqkPNBRQK ";
    std::string k;
    if (width >= 20) {
      std::mt19937 prefix_rng(rng() % 6);  // one of six long prefixes
      for (int i = 0; i < width - 9; ++i) k += kPieces[prefix_rng() % 13];
      for (int i = 0; i < 9; ++i) k += "ab"[rng() % 2];
    } else {
      for (int i = 0; i < width; ++i) k += "ABCDEFGH"[rng() % 8];
    }
    return k;
  }

  void expect_same_order(const Model& model, const NdxTreeReport& r, int step) {
    ASSERT_EQ(r.entries.size(), model.size()) << "step " << step;
    size_t i = 0;
    for (const auto& [key, rec] : model) {
      ASSERT_EQ(r.entries[i].record, rec) << "step " << step << " entry " << i;
      ASSERT_EQ(r.entries[i].key, key) << "step " << step << " entry " << i;
      ++i;
    }
  }
};

TEST_P(NdxModelTest, AgreesWithAnOrderedMultimap) {
  const ModelCase& c = GetParam();
  make_table(c.width, c.numeric);
  std::mt19937 rng(c.seed);  // 32-bit results: every draw below is narrowed explicitly
  Model model(KeyLess{c.numeric});
  std::vector<std::string> key_of(1);  // by record number
  std::vector<double> number_of(1);

  auto new_key = [&](double* number) {
    if (key_of.size() > 1 && rng() % 10 == 0) {  // a key some record already has
      uint32_t r = static_cast<uint32_t>(1 + rng() % (key_of.size() - 1));
      *number = number_of[r];
      return key_of[r];
    }
    *number = static_cast<double>(static_cast<int>(rng() % 40001) - 20000) / 4.0;
    return c.numeric ? number_key(*number) : character_key(rng, c.width);
  };
  auto store = [&](uint32_t rec, const std::string& key, double number) {
    if (c.numeric) {
      write_number(number);
    } else {
      write_key(key);
    }
    (void)rec;
  };

  for (int step = 1; step <= c.steps; ++step) {
    unsigned op = static_cast<unsigned>(rng() % 100);
    Caught err = catch_error([&] {
      if (op < 55 || key_of.size() < 3) {  // append a record with a key
        double number;
        std::string key = new_key(&number);
        uint32_t rec = dbf_append(*t_);
        store(rec, key, number);
        key_of.push_back(key);
        number_of.push_back(number);
        model.insert({key, rec});
      } else if (op < 80) {  // change a record's key
        uint32_t rec = static_cast<uint32_t>(1 + rng() % (key_of.size() - 1));
        double number;
        std::string key = new_key(&number);
        dbf_goto(*t_, static_cast<int32_t>(rec), 0);
        store(rec, key, number);
        if (key != key_of[rec]) {
          auto range = model.equal_range(key_of[rec]);
          for (auto it = range.first; it != range.second; ++it) {
            if (it->second == rec) {
              model.erase(it);
              break;
            }
          }
          model.insert({key, rec});
        }
        key_of[rec] = key;
        number_of[rec] = number;
      } else {  // seek, then step to the next entry
        bool exact = !c.numeric && rng() % 4 == 0;
        dbf_set_exact(engine_, exact);
        std::string text;
        Model::const_iterator want;
        if (c.numeric) {
          double number;
          text = new_key(&number);
          want = model.lower_bound(text);
          if (want != model.end() && want->first != text) want = model.end();
          dbf_seek_number(*t_, number);
        } else {
          text = rng() % 5 == 0 ? character_key(rng, c.width)
                                : key_of[1 + rng() % (key_of.size() - 1)];
          if (!exact) text.resize(1 + rng() % c.width);
          std::string probe = exact ? padded(text) : text;
          want = model.lower_bound(probe);
          if (want != model.end() && want->first.compare(0, probe.size(), probe) != 0)
            want = model.end();
          dbf_seek(*t_, text.c_str());
        }
        if (want == model.end()) {
          ASSERT_FALSE(t_->found) << "step " << step;
          ASSERT_EQ(dbf_status(*t_), kPastEnd);
          ASSERT_EQ(t_->current, t_->record_count + 1);
        } else {
          ASSERT_TRUE(t_->found) << "step " << step;
          ASSERT_EQ(t_->current, want->second) << "step " << step;
          ++want;
          uint32_t next = dbf_go(*t_, 1, 1);
          if (want == model.end()) {
            ASSERT_EQ(dbf_status(*t_), kPastEnd);
          } else {
            ASSERT_EQ(next, want->second) << "step " << step;
          }
        }
        dbf_set_exact(engine_, false);
      }
      dbf_flush(*t_);
    });
    ASSERT_EQ(err.code, 0) << "step " << step << ": " << err.message;
    if (step == c.steps / 2) reopen();
    if (step % c.check_every == 0 || step == c.steps) {
      NdxTreeReport r = check(static_cast<long>(t_->record_count));
      ASSERT_TRUE(r.ok()) << "step " << step << "\n" << problems_of(r);
      expect_same_order(model, r, step);
      if (HasFatalFailure()) return;
    }
  }

  NdxTreeReport r = check(static_cast<long>(t_->record_count));
  EXPECT_GE(r.depth, 4);
  // Positioning agrees with the model in both directions.
  std::vector<uint32_t> forward, expected;
  for (const auto& [key, rec] : model) expected.push_back(rec);
  EXPECT_EQ(walk(), expected);
  std::vector<uint32_t> back = walk(true);
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, expected);
  close_table();
  NdxTreeReport file = check_tree_file(path("t.ndx"), static_cast<long>(key_of.size() - 1));
  EXPECT_TRUE(file.ok()) << problems_of(file);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, NdxModelTest,
    ::testing::Values(ModelCase{"key69", 69, false, 2500, 1, 69},
                      ModelCase{"key6", 6, false, 40000, 199, 6},
                      ModelCase{"numeric", 6, true, 40000, 199, 8}),
    [](const ::testing::TestParamInfo<ModelCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kly::engine::testing
