// The parser: precedence and associativity, operands, names resolved only when used, calls and
// the prefix rule, end positions, every syntax error and the stack limits.
#include "engine/expr_parse.h"

#include <string>

#include "engine/error_codes.h"
#include "engine/expr_codes.h"
#include "engine/expr_context.h"
#include "engine/expr_strings.h"
#include "expr_fixture.h"

namespace kly::engine {
namespace {

using testing::ExprCase;
using testing::ExprTable;
using testing::catch_error;
using testing::outcome;
using testing::Caught;

class ExprParse : public ExprTable {};

TEST_F(ExprParse, PrecedenceAndAssociativity) {
  const ExprCase cases[] = {
      {"2 ^ 3", "N:8"},
      {"2 ** 3", "N:8"},
      {"-2 ** 2", "N:4"},
      {"2 ** 3 ** 2", "N:64"},
      {"2 ^ 3 ^ 2", "N:64"},
      {"2 + 3 * 4", "N:14"},
      {"(2 + 3) * 4", "N:20"},
      {"10 - 4 - 3", "N:3"},
      {"24 / 4 / 2", "N:3"},
      {"2 * -3", "N:-6"},
      {"- - 3", "N:3"},
      {"+'A'", "C:[A]"},
      {"1 + 2 = 3", "L:T"},
      {"1 < 2 .AND. 2 < 1 .OR. .T.", "L:T"},
      {".NOT. .T. .OR. .T.", "L:T"},
      {".NOT. (.T. .OR. .T.)", "L:F"},
      {".not. .t.", "L:F"},
      {".T..AND..F.", "L:F"},
      {".t..or..f.", "L:T"},
      {"!.F.", "L:T"},
      {"1.AND.2", "E:4002"},  // number 1, then .AND.
      {"N=1.OR.L", "L:T"},     // (N = 1) .OR. L
      {"N=2.OR.F", "L:F"},
      {"((((1))))", "N:1"},
      {"  7\t", "N:7"},
  };
  check_all(cases);
}

TEST_F(ExprParse, Operands) {
  const ExprCase cases[] = {
      {".5 + 1.", "N:1.5"},
      {"1e3", "N:1000"},
      {"2.5E-1", "N:0.25"},
      {"1e", "E:4006"},  // the number 1, then the name E
      {"'it''s'", "E:4006"},
      {"\"it's\"", "C:[it's]"},
      {"''", "C:[]"},
      {"'a' + \"b\"", "C:[ab]"},
      {"1e999 > 1e300", "L:T"},
      {"1e-999 = 0", "L:T"},
      {"000012", "N:12"},
      {"name", "C:[Smith     ]"},
      {"Name + '|'", "C:[Smith     |]"},
      {"_X", "E:12C2"},
      {"DATE", "C:[XMAS]"},
      {"QTY", "N:3.5"},
      {"BORN", "D:19910315"},
      {"NODATE", "D:0"},
      {"L", "L:T"},
      {"F", "L:F"},
      {"NOTE", "M:42"},
  };
  check_all(cases);
}

TEST_F(ExprParse, NamesResolveOnlyWhenUsed) {
  // An unknown name is not an error until something uses it.
  const char* end = nullptr;
  const std::string text = "NOSUCH BORN";
  Caught c = catch_error([&] { expr_eval(engine_, text.c_str(), &end, table_.get()); });
  EXPECT_EQ(c.code, kErrNoField);  // the end of the expression uses it
  EXPECT_EQ(eval("NOSUCH"), "E:12C2");
  EXPECT_EQ(eval("1 + NOSUCH"), "E:12C2");
  EXPECT_EQ(eval("UPPER(NOSUCH)"), "E:12C2");
  // An entry that is refused when applied still resolves its names first.
  EXPECT_EQ(eval("NOSUCH[1]"), "E:12C2");
  EXPECT_EQ(eval("NAME->NOSUCH"), "E:12C2");
  EXPECT_EQ(eval("(NOSUCH[1)"), "E:12C2");
  EXPECT_EQ(outcome(engine_, "NAME", nullptr), "E:12C1");
  EXPECT_EQ(outcome(engine_, "1 + 1", nullptr), "N:2");
  // A name followed by "(" is a function: DATE() is today, DATE the field.
  EXPECT_EQ(eval("TYPE('DATE')"), "C:[C]");
  EXPECT_EQ(eval("TYPE('DATE()')"), "C:[D]");
  EXPECT_EQ(eval("UPPER (name)"), "C:[SMITH     ]");
}

TEST_F(ExprParse, FunctionNamePrefixes) {
  const ExprCase cases[] = {
      {"SUBS('ABCDE', 2, 2)", "C:[BC]"},
      {"UPPE('ab')", "C:[AB]"},
      {"subst('ABCDE', 4)", "C:[DE]"},
      {"PROC()", "E:4010"},  // PROCLEVEL
      {"DTO(BORN)", "E:400C"},
      {"SUBSTRX('A', 1)", "E:400C"},
      {"NOSUCHFN(1)", "E:400C"},
      {"ZZZZ()", "E:400C"},
      {"(1)(2)", "E:400B"},
      {"'A'(1)", "E:400B"},
  };
  check_all(cases);
}

TEST_F(ExprParse, SyntaxErrors) {
  const ExprCase cases[] = {
      {"NAME DATE", "E:4006"},
      {"1 2", "E:4006"},
      {"1 + @", "E:4007"},
      {"@", "E:4007"},
      {"1 +", "E:4008"},
      {"()", "E:4008"},
      {"(1 + )", "E:4008"},
      {"(NAME", "E:4049"},
      {"UPPER(NAME", "E:4049"},
      {"NAME)", "E:400D"},
      {"1, 2", "E:4006"},
      {"(1, 2)", "E:4006"},
      {"UPPER(, 'a')", "E:400F"},
      {"NAME[1]", "E:4005"},
      {"(1]", "E:4005"},
      {"[NAME]", "E:400F"},
      {"NAME[1", "E:4048"},
      {"NAME[1)", "E:401A"},
      {"(NAME[1)", "E:4005"},  // "[" applies the open group below it
      {"'abc", "E:404A"},
      {"\"abc'", "E:404A"},
      {"1 .NOT. 2", "E:400E"},
      {"1 ! 2", "E:400E"},
      {"* 2", "E:400F"},
      {"= 2", "E:400F"},
      {"NAME->DATE", "E:4010"},
      {".", "E:4007"},
  };
  check_all(cases);
}

TEST_F(ExprParse, BlankExpressionHasNoType) {
  EXPECT_EQ(eval(""), "T:0");
  EXPECT_EQ(eval("   \t "), "T:0");
  EXPECT_EQ(eval("EVAL(' ')"), "T:0");
  EXPECT_EQ(eval("EVAL(' ') + 1"), "E:4002");
}

TEST_F(ExprParse, EndPositionStopsQuietly) {
  struct Case {
    const char* text;
    const char* value;
    const char* rest;  // the text from the end position on
  } cases[] = {
      {"NAME DATE", "C:[Smith     ]", "DATE"},
      {"1 + 2 @x", "N:3", "@x"},
      {"BORN   ", "D:19910315", ""},
      {"'A'+'B'  ;", "C:[AB]", ";"},
      {"@", "T:0", "@"},
      {"1, 2", "N:1", ", 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const char* end = nullptr;
    std::string got;
    Caught e = catch_error(
        [&] { got = testing::render(*expr_eval(engine_, c.text, &end, table_.get())); });
    ASSERT_EQ(e.code, 0);
    EXPECT_EQ(got, c.value);
    EXPECT_STREQ(end, c.rest);
  }
  // An operator left without its operand is still an error.
  const char* end = nullptr;
  EXPECT_EQ(catch_error([&] { expr_eval(engine_, "1 + @", &end, table_.get()); }).code,
            kErrExprEndsEarly);
}

TEST_F(ExprParse, OptionsOfExprParse) {
  const char* end = nullptr;
  std::string got;
  // Without "=" as an operator an expression with an end position stops before it.
  Caught c = catch_error([&] {
    expr_eval(engine_, "", nullptr, table_.get());
    got = testing::render(*expr_parse(engine_, "N + 1 = 2", &end, kParseNoEquals));
  });
  ASSERT_EQ(c.code, 0);
  EXPECT_EQ(got, "N:2");
  EXPECT_STREQ(end, "= 2");
  // "," at top level separates values; the last is on top.
  c = catch_error([&] {
    expr_eval(engine_, "", nullptr, table_.get());
    got = testing::render(*expr_parse(engine_, "1, N + 4", nullptr, kParseCommaList));
  });
  ASSERT_EQ(c.code, 0);
  EXPECT_EQ(got, "N:5");
}

TEST_F(ExprParse, StackLimits) {
  // The bottom marker and 15 open groups fill the 16 operator entries.
  const std::string fifteen = std::string(15, '(') + "1" + std::string(15, ')');
  EXPECT_EQ(eval(fifteen.c_str()), "N:1");
  const std::string sixteen = std::string(16, '(') + "1" + std::string(16, ')');
  EXPECT_EQ(eval(sixteen.c_str()), "E:404C");
  // 29 values at once fit the value stack, 30 do not: nine nested STUFF calls hold three
  // arguments each while the innermost reads its fourth.
  std::string nested = "'x'";
  for (int i = 0; i < 9; ++i) nested = "STUFF('abc',1,1," + nested + ")";
  EXPECT_EQ(eval(("1+LEN(" + nested + ")").c_str()), "N:20");
  EXPECT_EQ(eval(("1+(1+LEN(" + nested + "))").c_str()), "E:404C");
  std::string many = "1";
  for (int i = 0; i < 40; ++i) many += "+1";
  EXPECT_EQ(eval(many.c_str()), "N:41");  // left-associative: never more than two values
}

TEST_F(ExprParse, NameLengthLimit) {
  const std::string ok(255, 'X');
  const std::string too_long(256, 'X');
  EXPECT_EQ(eval(ok.c_str()), "E:12C2");
  EXPECT_EQ(eval(too_long.c_str()), "E:404B");
}

TEST_F(ExprParse, StateIsRestoredAfterErrors) {
  // A failed evaluation leaves nothing behind: the next one starts clean.
  EXPECT_EQ(eval("(((1 +"), "E:4008");
  EXPECT_EQ(expr_operator_depth(engine_), 0);
  EXPECT_EQ(eval("2 * 3"), "N:6");
  EXPECT_EQ(expr_operator_depth(engine_), 0);
  EXPECT_EQ(expr_value_depth(engine_), 1);
  // An error inside TYPE is caught there; the outer parse carries on with its own stacks.
  EXPECT_EQ(eval("1 + LEN(TYPE('(((1 +') + TYPE('NOSUCH') + TYPE('1'))"), "N:4");
  EXPECT_EQ(eval("(1 + EVAL('2 * (3 + 4)')) * 2"), "N:30");
  EXPECT_EQ(eval("EVAL('EVAL(\"1+1\") + 1') + 1"), "N:4");
  EXPECT_EQ(eval("EVAL('1 +')"), "E:4008");
  EXPECT_EQ(eval("EVAL('QTY * 2')"), "N:7");
}

TEST_F(ExprParse, MovesKeyExpression) {
  FieldDescriptor f[] = {testing::field("FRS", 'C', 64), testing::field("TURN", 'C', 1),
                         testing::field("SRC", 'C', 2), testing::field("DST", 'C', 2),
                         testing::field("DN", 'C', 10)};
  const std::string p = path("MOVES.DBF");
  dbf_create(engine_, p.c_str(), 5, f);
  Table t = dbf_open(engine_, p.c_str(), 0);
  dbf_append(*t);
  const std::string frs = "rnbqkbnrpppppppp                                PPPPPPPPRNBQKBNR";
  const std::string row = frs + "W614cN-KB3     ";
  std::memcpy(dbf_write_record(*t), row.data(), row.size());
  const char* end = nullptr;
  std::string key;
  Caught c = catch_error([&] {
    const Value* v = expr_eval(engine_, "FRS+TURN+SRC+DST", &end, t.get());
    ASSERT_EQ(v->type, kValueCharacter);
    key.assign(v->chars.text, v->chars.length);
  });
  ASSERT_EQ(c.code, 0);
  EXPECT_EQ(key, frs + "W614c");
  EXPECT_EQ(key.size(), 69u);
  EXPECT_STREQ(end, "");
  // Each join is built where its left text stands: the key takes little more than itself.
  EXPECT_LE(engine_.expr().strings.used(), 69 + 8);
  dbf_close(t);
}

}  // namespace
}  // namespace kly::engine
