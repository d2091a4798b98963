// Operators on values: comparisons (numbers by mantissa and exponent, blank dates, the character
// cut rule, "==" and "!=="), joins, arithmetic on numbers and calendar dates, logic, type errors.
#include "engine/expr_ops.h"

#include "engine/expr_context.h"
#include "engine/expr_strings.h"
#include "expr_fixture.h"

namespace kly::engine {
namespace {

using testing::ExprCase;
using testing::ExprTable;

class ExprOps : public ExprTable {};

TEST_F(ExprOps, CharacterComparisons) {
  const ExprCase cases[] = {
      {"'ABC' = 'AB'", "L:T"},   // the left text is cut to the right one's length
      {"'AB' = 'ABC'", "L:F"},
      {"'ABC' == 'AB'", "L:F"},  // exact: no cut
      {"'ABC' = ''", "L:T"},
      {"'' = 'A'", "L:F"},
      {"'ABC' <> 'AB'", "L:F"},
      {"'ABC' !== 'AB'", "L:T"},
      {"'ABC' # 'ABD'", "L:T"},
      {"'ABC' != 'ABC'", "L:F"},
      {"'AB' < 'ABC'", "L:T"},   // equal over the shorter length: the shorter is less
      {"'ABD' > 'ABC'", "L:T"},
      {"'abc' > 'ABC'", "L:T"},
      {"'AB' >= 'AB'", "L:T"},
      {"'AA' <= 'AB'", "L:T"},
      {"CHR(200) > 'z'", "L:T"},  // bytes compare unsigned
      {"NAME = 'Smith'", "L:T"},
      {"NAME == 'Smith'", "L:F"},
      {"'Smith' = NAME", "L:F"},
  };
  check_all(cases);
}

TEST_F(ExprOps, NumericComparisons) {
  const ExprCase cases[] = {
      {"0.1 + 0.2 = 0.3", "L:T"},   // same exponent, mantissas within 1e-14
      {"0.1 + 0.2 == 0.3", "L:T"},
      {"1 = 1.0000000000001", "L:F"},
      {"1 < 1.0000000000001", "L:T"},
      {"-0.3 < 0.3", "L:T"},
      {"-4 < 3", "L:T"},
      {"3 > -4", "L:T"},
      {"0 = -0", "L:T"},
      {"0 < 1e-300", "L:T"},
      {"2 >= 2", "L:T"},
      {"2 <> 2", "L:F"},
      {"QTY = 3.5", "L:T"},
  };
  check_all(cases);
}

TEST_F(ExprOps, DateComparisons) {
  const ExprCase cases[] = {
      {"NODATE = CTOD('')", "L:T"},   // two blank dates: every operator true
      {"NODATE < CTOD('')", "L:T"},
      {"NODATE <> CTOD('')", "L:T"},
      {"NODATE = BORN", "L:F"},       // one blank date: every operator false
      {"NODATE <> BORN", "L:F"},
      {"BORN > NODATE", "L:F"},
      {"BORN < NODATE", "L:F"},
      {"BORN = CTOD('19910315')", "L:T"},
      {"BORN < CTOD('19910316')", "L:T"},
      {"BORN >= CTOD('19910316')", "L:F"},
  };
  check_all(cases);
}

TEST_F(ExprOps, ComparisonTypeErrors) {
  const ExprCase cases[] = {
      {"L = .T.", "E:4003"},
      {".T. <> .F.", "E:4003"},
      {"1 = '1'", "E:4002"},
      {"BORN = 19910315", "E:4002"},
      {"NOTE = NOTE", "E:4002"},  // memo values do not compare
      {"'A' = L", "E:4002"},
  };
  check_all(cases);
}

TEST_F(ExprOps, Joins) {
  const ExprCase cases[] = {
      {"'AB   ' - 'CD'", "C:[ABCD   ]"},
      {"'AB   ' + 'CD'", "C:[AB   CD]"},
      {"'   ' - 'CD'", "C:[CD   ]"},
      {"'' + ''", "C:[]"},
      {"'AB' - ''", "C:[AB]"},
      {"NAME - '!'", "C:[Smith!     ]"},
      {"DATE + NAME + DATE", "C:[XMASSmith     XMAS]"},
      {"LEN('AB   ' - 'CD')", "N:7"},
      {"TRIM(NAME) + ',' + LEFT(DATE, 2)", "C:[Smith,XM]"},
      {"'A' + 1", "E:4002"},
      {"1 + 'A'", "E:4002"},
      {"'A' - BORN", "E:4002"},
      {"L + 'A'", "E:4002"},
      {"'A' + L", "E:4002"},
  };
  check_all(cases);
}

TEST_F(ExprOps, JoinsReuseTheirLeftText) {
  // Joins of texts taken one after the other stay within the space; the key of a long chain
  // occupies little more than its own length.
  std::string chain = "NAME";
  std::string expected = "C:[Smith     ";
  for (int i = 0; i < 30; ++i) {
    chain += "+DATE";
    expected += "XMAS";
  }
  EXPECT_EQ(eval(chain.c_str()), expected + "]");
  EXPECT_LE(engine_.expr().strings.used(), 10 + 4 * 30 + 16);
  // A join that needs more than the space holds is refused.
  std::string big = "SPACE(200)";
  EXPECT_EQ(eval((big + "+" + big + "+" + big).c_str()), "E:401D");
}

TEST_F(ExprOps, Arithmetic) {
  const ExprCase cases[] = {
      {"7 - 10", "N:-3"},
      {"2.5 * 4", "N:10"},
      {"1 / 4", "N:0.25"},
      {"5 / 0", "E:404D"},
      {"5 / -0", "E:404D"},
      {"0 ** 0", "N:1"},
      {"QTY ^ 0", "N:1"},
      {"4 ^ 0.5", "N:2"},
      {"2 ^ -1", "N:0.5"},
      {"N * QTY", "N:3.5"},
      {"-QTY", "N:-3.5"},
      {"-NAME", "E:4002"},
      {"+NAME", "C:[Smith     ]"},  // prefix "+" checks nothing
      {"'A' * 2", "E:4002"},
      {"2 / 'A'", "E:4002"},
      {"BORN * 2", "E:4002"},
      {"L ^ 2", "E:4002"},
  };
  check_all(cases);
}

TEST_F(ExprOps, DateArithmeticCountsCalendarDays) {
  const ExprCase cases[] = {
      {"CTOD('19910331') + 1", "D:19910401"},
      {"1 + CTOD('19910331')", "D:19910401"},
      {"CTOD('19910301') - 1", "D:19910228"},
      {"CTOD('19920301') - 1", "D:19920229"},   // leap year
      {"CTOD('20000301') - 1", "D:20000229"},   // divisible by 400
      {"CTOD('19000301') - 1", "D:19000228"},   // divisible by 100 only
      {"CTOD('19911231') + 1.9", "D:19920101"}, // the number is truncated
      {"CTOD('19910101') + 365", "D:19920101"},
      {"CTOD('19920101') - CTOD('19910101')", "N:365"},
      {"CTOD('19910101') - CTOD('19920101')", "N:-365"},
      {"BORN - BORN", "N:0"},
      {"NODATE + 5", "D:0"},                    // the blank date stays blank
      {"BORN - NODATE", "N:0"},
      {"1 - BORN", "E:4004"},
      {"BORN + BORN", "E:4004"},
      {"BORN + 1e12", "E:4004"},
      {"CTOD('99991231') + 1", "E:4004"},
      {"BORN + 'A'", "E:4002"},
  };
  check_all(cases);
}

TEST_F(ExprOps, LogicAndContainment) {
  const ExprCase cases[] = {
      {"L .AND. F", "L:F"},
      {"L .OR. F", "L:T"},
      {".NOT. F", "L:T"},
      {"!L", "L:F"},
      {"L .AND. 1", "E:4002"},
      {"1 .OR. L", "E:4002"},
      {".NOT. 1", "E:4002"},
      {"'mit' $ NAME", "L:T"},
      {"'MIT' $ NAME", "L:F"},
      {"'' $ ''", "L:T"},
      {"NAME $ 'Smi'", "L:F"},
      {"1 $ 'A'", "E:4002"},
      // Both operands are always evaluated: the right side still raises.
      {".F. .AND. 1/0 = 1", "E:404D"},
  };
  check_all(cases);
}

}  // namespace
}  // namespace kly::engine
