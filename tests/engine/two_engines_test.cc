// Two engines in one process share nothing: each has its own switches, open mode, page cache and
// file system, so one table opened through both behaves as two users of the file would; each
// evaluates expressions on its own stacks and string space, counts its own error frames and
// keeps its own memory blocks.
#include <gtest/gtest.h>

#include "engine/dbf_table.h"
#include "engine/engine.h"
#include "engine/error_codes.h"
#include "engine/expr_codes.h"
#include "engine/expr_context.h"
#include "engine/expr_funcs.h"
#include "engine/expr_parse.h"
#include "engine/field_value.h"
#include "engine/locks.h"
#include "engine/memory.h"
#include "engine/ndx_index.h"
#include "engine/ndx_position.h"
#include "support/faulty_file_system.h"
#include "expr_fixture.h"
#include "table_fixture.h"

namespace kly::engine {
namespace {

using testing::catch_error;

class TwoEngines : public testing::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    FieldDescriptor f[] = {testing::field("NAME", 'C', 10)};
    table_ = path("names.dbf");
    index_ = path("names.ndx");
    ASSERT_EQ(catch_error([&] {
                dbf_create(a_, table_.c_str(), 1, f);
                ndx_create(a_, index_.c_str(), "NAME", 0, 10);
              }).code,
              0);
  }
  DbfTable* open(Engine& e) {
    DbfTable* t = nullptr;
    EXPECT_EQ(catch_error([&] {
                t = dbf_open(e, table_.c_str(), 0);
                ndx_open(*t, index_.c_str(), -1);
              }).code,
              0);
    return t;
  }
  // Appends a record of the name (locked while it is written, as the shared mode asks).
  static void add(DbfTable& t, const char* name) {
    dbf_append(t);
    if (lock_record(t, 0) != 1) raise(kErrNotLocked);
    char text[11];
    std::snprintf(text, sizeof text, "%-10s", name);
    std::memcpy(dbf_write_record(t), text, 10);
    unlock_record(t, 0);
    dbf_commit(t);
  }

  Engine a_, b_;
  std::string table_, index_;
};

TEST_F(TwoEngines, SwitchesAndOpenModesBelongToTheirEngine) {
  dbf_set_open_mode(a_, kShared);
  dbf_set_exact(a_, true);
  lock_set_retries(a_, 2);
  EXPECT_EQ(dbf_default_open_mode(b_), kSingleUser);
  EXPECT_FALSE(b_.exact);
  EXPECT_EQ(lock_retries(b_), 5);
  DbfTable* ta = open(a_);
  DbfTable* tb = open(b_);
  ASSERT_NE(ta, nullptr);
  ASSERT_NE(tb, nullptr);
  EXPECT_EQ(ta->open_mode, kShared);
  EXPECT_NE(ta->engine->shared_cache(), tb->engine->shared_cache());
  catch_error([&] {
    dbf_close(ta);
    dbf_close(tb);
  });
}

TEST_F(TwoEngines, OneFileOpenedThroughBothAsTwoUsers) {
  // Both users open the table in the shared mode: each sees what the other committed.
  dbf_set_open_mode(a_, kShared);
  dbf_set_open_mode(b_, kShared);
  DbfTable* ta = open(a_);
  DbfTable* tb = open(b_);
  ASSERT_NE(ta, nullptr);
  ASSERT_NE(tb, nullptr);
  ASSERT_EQ(catch_error([&] { add(*ta, "applesauce"); }).code, 0);
  int found = -1;
  ASSERT_EQ(catch_error([&] { found = dbf_seek(*tb, "apple"); }).code, 0);
  EXPECT_EQ(found, 1) << "the second user finds the first user's record";
  EXPECT_EQ(dbf_record_count(*tb), 1u);

  // A different exact switch in each engine: the same prefix seek answers differently.
  dbf_set_exact(a_, true);
  ASSERT_EQ(catch_error([&] { add(*tb, "banana"); }).code, 0);
  ASSERT_EQ(catch_error([&] { found = dbf_seek(*ta, "ban"); }).code, 0);
  EXPECT_EQ(found, 0) << "a whole-key seek in the first engine";
  ASSERT_EQ(catch_error([&] { found = dbf_seek(*tb, "ban"); }).code, 0);
  EXPECT_EQ(found, 1) << "a prefix seek in the second";
  ASSERT_EQ(catch_error([&] { found = dbf_seek(*ta, "banana"); }).code, 0);
  EXPECT_EQ(found, 1);

  // A failing file system in one engine leaves the other writing.
  test::FaultyFileSystem failing;
  a_.use_files(&failing);
  failing.fail(test::FileCall::kWrite, 1, test::Fault::kIoError);
  EXPECT_EQ(catch_error([&] { add(*ta, "cherry"); }).code, EIO);
  failing.heal();
  EXPECT_EQ(catch_error([&] { add(*tb, "damson"); }).code, 0);
  catch_error([&] { dbf_close(ta); });
  a_.use_files(nullptr);
  catch_error([&] { dbf_close(tb); });
}

// The text of a character result, read where it lies now.
std::string text_of(const Value* v) {
  return v != nullptr && v->type == kValueCharacter ? std::string(v->chars.text, v->chars.length)
                                                    : "(not a text)";
}

TEST_F(TwoEngines, EachEvaluatesOnItsOwnStacksAndStringSpace) {
  // A result stays valid until its own engine's next evaluation, whatever the other engine does
  // meanwhile: an evaluation that fills the other's string space, one that exhausts it, and one
  // that fails half-way with operators still pending.
  const Value* kept = nullptr;
  ASSERT_EQ(catch_error(a_, [&] { kept = expr_eval(a_, "'apple' + 'sauce'", nullptr, nullptr); })
                .code,
            0);
  const int a_used = a_.expr().strings.used();
  struct Case {
    const char* name;
    const char* text;  // evaluated in the second engine
    int code;
  } cases[] = {
      {"fills its space", "REPLICATE('x', 500)", 0},
      {"exhausts its space", "SPACE(300) + SPACE(300)", kErrExprStringSpace},
      {"fails with operators pending", "(((1 + ", kErrExprEndsEarly},
      {"fails inside EVAL", "1 + EVAL('2 * (3 +')", kErrExprEndsEarly},
      {"names a field without a table", "NAME", kErrNoTable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(catch_error(b_, [&] { expr_eval(b_, c.text, nullptr, nullptr); }).code, c.code);
    EXPECT_EQ(text_of(kept), "applesauce");
    EXPECT_EQ(a_.expr().strings.used(), a_used);
    EXPECT_EQ(expr_value_depth(a_), 1);
    EXPECT_EQ(expr_operator_depth(a_), 0);
  }
  // Each engine goes on evaluating; the second one's failures left nothing behind in it either.
  const Value* v = nullptr;
  ASSERT_EQ(catch_error(b_, [&] { v = expr_eval(b_, "UPPER('b') + 'x'", nullptr, nullptr); }).code,
            0);
  EXPECT_EQ(text_of(v), "Bx");
  EXPECT_EQ(expr_operator_depth(b_), 0);
  EXPECT_EQ(text_of(kept), "applesauce");
}

TEST_F(TwoEngines, FieldValuesComeFromEachEnginesOwnTable) {
  DbfTable* ta = open(a_);
  DbfTable* tb = open(b_);
  ASSERT_NE(ta, nullptr);
  ASSERT_NE(tb, nullptr);
  ASSERT_EQ(catch_error(a_, [&] { add(*ta, "applesauce"); }).code, 0);
  ASSERT_EQ(catch_error(b_, [&] { add(*tb, "banana"); }).code, 0);
  const Value* va = nullptr;
  const Value* vb = nullptr;
  ASSERT_EQ(catch_error(a_, [&] { va = expr_eval(a_, "TRIM(NAME) + '!'", nullptr, ta); }).code, 0);
  ASSERT_EQ(catch_error(b_, [&] { vb = expr_eval(b_, "TRIM(NAME) + '?'", nullptr, tb); }).code, 0);
  EXPECT_EQ(text_of(va), "applesauce!");
  EXPECT_EQ(text_of(vb), "banana?");
  // The text of a field read belongs to the engine that read it.
  const char* text = nullptr;
  ASSERT_EQ(catch_error(a_, [&] { text = field_value(ta, 0, 'C').chars.text; }).code, 0);
  EXPECT_EQ(mem_tag(a_, text), kTagFieldText);
  EXPECT_EQ(mem_tag(b_, text), -1);
  catch_error(a_, [&] { dbf_close(ta); });
  catch_error(b_, [&] { dbf_close(tb); });
}

TEST_F(TwoEngines, VideoModeQueryBelongsToItsEngine) {
  expr_set_video_mode_query(a_, [] { return 7; });
  EXPECT_EQ(testing::render(*expr_eval(a_, "ISCOLOR()", nullptr, nullptr)), "L:F");
  EXPECT_EQ(testing::render(*expr_eval(b_, "ISCOLOR()", nullptr, nullptr)), "L:T");
  expr_set_video_mode_query(a_, nullptr);
  EXPECT_EQ(testing::render(*expr_eval(a_, "ISCOLOR()", nullptr, nullptr)), "L:T");
}

// Pushes frames of engine until its 59th is refused; then, at the deepest point, checks that the
// other engine still arms and catches with a frame of its own.
void push_to_the_limit(Engine& engine, Engine& other, bool* other_caught) {
  ErrorFrame f(engine, 0x3001);  // lets 0x100C pass
  if (engine.error_frame_depth() == 58) {
    ErrorFrame theirs(other);
    *other_caught = theirs.run([] { raise(0x3005); }) == 0x3005;
    EXPECT_EQ(other.error_frame_depth(), 1);
  }
  if (engine.error_frame_depth() < 1000) push_to_the_limit(engine, other, other_caught);
}

TEST_F(TwoEngines, ErrorFramesAreCountedPerEngine) {
  bool other_caught = false;
  const auto c = catch_error(a_, [&] { push_to_the_limit(a_, b_, &other_caught); });
  EXPECT_EQ(c.code, kErrTooManyFrames);
  EXPECT_TRUE(other_caught) << "a full frame stack in one engine leaves the other's free";
  EXPECT_EQ(a_.error_frame_depth(), 0);
  EXPECT_EQ(b_.error_frame_depth(), 0);
}

}  // namespace
}  // namespace kly::engine
