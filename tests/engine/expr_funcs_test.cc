// Built-in functions: the table (90 names in order, 25 shared signature rows, 41 refused), the
// argument checks, and what each computing function gives, including its edge cases.
#include "engine/expr_funcs.h"

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>

#include "engine/expr_codes.h"
#include "engine/expr_ops.h"
#include "expr_fixture.h"

namespace kly::engine {
namespace {

using testing::ExprCase;
using testing::ExprTable;
using testing::catch_error;
using testing::outcome;

// Gives these tests the one-record table from ExprTable, with its engine, eval and check_all; it
// adds nothing of its own.
class ExprFuncs : public ExprTable {};

// Walks the function table in index order to check three things: names rise strictly in
// std::string byte order, each row index is in range, and looking up an exact name gives back its
// own index. It then checks that the presence bits of each signature row match its parameter
// masks.
TEST(ExprFunctionTable, NamesInAsciiOrderAndRowsShared) {
  Engine engine;
  std::set<int> rows;
  for (int fn = 0; fn < kFunctionCount; ++fn) {
    const FunctionEntry& e = function_entry(fn);
    SCOPED_TRACE(e.name);
    // Entry 0 has no predecessor. Because each comparison is strict, this check also proves that
    // no name appears twice.
    if (fn > 0) {
      EXPECT_LT(std::string(function_entry(fn - 1).name), std::string(e.name));
    }
    // ASSERT stops the test at the first out-of-range row, so the set below only ever counts valid
    // row indices.
    ASSERT_LT(e.row, kSignatureRowCount);
    rows.insert(e.row);
    // The lookup runs inside catch_error, so a lookup that raises an engine error shows up as a
    // nonzero code instead of escaping the test.
    EXPECT_EQ(catch_error(engine, [&] { EXPECT_EQ(function_lookup(e.name), fn); }).code, 0);
  }
  // Each row is below kSignatureRowCount and the set keeps only distinct rows. Its size can
  // therefore equal the count only when every row is used by at least one function.
  EXPECT_EQ(rows.size(), static_cast<size_t>(kSignatureRowCount));
  // Presence bits and parameter masks agree: a parameter is present exactly where it has a mask.
  for (int r = 0; r < kSignatureRowCount; ++r) {
    // Two presence bits sit per parameter. Parameter i uses bits 2i and 2i+1, so parameter 2 is
    // present when bit 4 or bit 5 is set.
    const SignatureRow& row = signature_row(r);
    for (int i = 0; i < kMaxArguments; ++i) {
      // Labels a failure by row and position: row 3, parameter 1 shows as 31.
      SCOPED_TRACE(r * 10 + i);
      EXPECT_EQ(((row.presence >> (2 * i)) & 3) != 0, row.params[i] != 0);
    }
  }
}

// A text of the given type, for building calls from a signature row.
const char* sample_of(uint8_t mask) {
  // The checks run in order: character first, then numeric, then date. A mask that allows several
  // types gets the first match, and a mask with none of these bits gets ".T.". BORN is the date
  // field of the fixture record.
  if (mask & kValueCharacter) return "'A'";
  if (mask & kValueNumeric) return "1";
  if (mask & kValueDate) return "BORN";
  return ".T.";
}

// Builds one call per function with just its required arguments, then records the names whose
// outcome is exactly "E:4010". Values and other error codes are not counted.
TEST_F(ExprFuncs, FortyOneFunctionsAreRefusedAfterTheirArguments) {
  std::set<std::string> refused;
  for (int fn = 0; fn < kFunctionCount; ++fn) {
    const FunctionEntry& e = function_entry(fn);
    const SignatureRow& row = signature_row(e.row);
    std::string call = std::string(e.name) + "(";
    // Optional positions are left out, so each call passes the count check and reaches the
    // function itself.
    for (int i = 0; i < required_arguments(fn); ++i) {
      if (i > 0) call += ",";
      call += sample_of(row.params[i]);
    }
    call += ")";
    SCOPED_TRACE(call);
    if (eval(call.c_str()) == "E:4010") refused.insert(e.name);
  }
  const std::set<std::string> expected = {
      "BOF",       "CMDLEVEL", "COL",     "DBF",     "DISKSPACE", "EOF",       "ERROR",
      "FKMAX",     "FOUND",    "INKEY",   "ISRESIDENT", "LASTKEY", "LUPDATE",  "MEMORY",
      "MESSAGE",   "OS",       "PCOL",    "PROCLEVEL", "PROCLINE", "PROCNAME", "PROW",
      "RAWKEY",    "READKEY",  "ROW",     "SCOPE",   "VERSION",   "WCOL",      "WHEIGHT",
      "WINDOW",    "WROW",     "WWIDTH",  "EXP",     "LOG",       "SQRT",      "FEOF",
      "FKLABEL",   "FILE",     "KEYEXP",  "NDX",     "RADIX",     "TRANSFORM"};
  // Guards the literal list. A repeated name in the initializer would shrink the set below 41.
  EXPECT_EQ(expected.size(), 41u);
  // Set equality fails both on a refused function missing from the list and on an extra one.
  EXPECT_EQ(refused, expected);
  // The masks come first: a refused function given a wrong argument raises 0x4002.
  EXPECT_EQ(eval("SQRT('A')"), "E:4002");
  EXPECT_EQ(eval("TRANSFORM(NOTE, 'A')"), "E:4002");
}

// Counts are checked before types: "ABS()" fails for too few arguments, and "ABS(1, 2)" fails
// because position 2 has no parameter.
TEST_F(ExprFuncs, ArgumentCountsAndTypes) {
  const ExprCase cases[] = {
      {"ABS()", "E:4002"},                 // fewer than required
      {"SUBSTR('ABC')", "E:4002"},
      {"STUFF('A', 1, 1)", "E:4002"},
      {"IIF(.T., 1)", "E:4002"},
      {"ABS(1, 2)", "E:4002"},             // no parameter in that position
      {"TIME(1)", "E:4002"},
      {"STUFF('A', 1, 1, 'B', 'C')", "E:4002"},  // a fifth argument
      {"ABS('A')", "E:4002"},
      {"UPPER(1)", "E:4002"},
      {"YEAR(1)", "E:4002"},
      {"LEN(NOTE)", "E:4002"},
      {"IIF(1, 2, 3)", "E:4002"},
      {"AT(1, 'abc')", "E:4002"},          // passes the mask, refused by AT itself
      {"STR(1, 'A')", "E:4002"},
      {"STR(1,)", "C:[         1]"},       // a trailing comma adds no argument
  };
  check_all(cases);
}

// SUBSTR raises 0x4047 for a start below 1, while STUFF treats 0 as 1. Both truncate their
// numbers, so 1.9 and 2.9 become 1 and 2 and give "AB". Lengths past the end are clipped, and
// negative lengths give nothing.
TEST_F(ExprFuncs, TextFunctions) {
  const ExprCase cases[] = {
      {"SUBSTR('ABCDE', 2, 3)", "C:[BCD]"},
      {"SUBSTR('ABCDE', 2)", "C:[BCDE]"},
      {"SUBSTR('ABCDE', 0)", "E:4047"},
      {"SUBSTR('ABCDE', -5, 1)", "E:4047"},
      {"SUBSTR('ABCDE', 9)", "C:[]"},
      {"SUBSTR('ABCDE', 5, 9)", "C:[E]"},
      {"SUBSTR('ABCDE', 2, -1)", "C:[]"},
      {"SUBSTR('ABCDE', 1.9, 2.9)", "C:[AB]"},
      {"LEFT('ABC', -1)", "C:[]"},
      {"LEFT('ABC', 2)", "C:[AB]"},
      {"LEFT('ABC', 7)", "C:[ABC]"},
      {"RIGHT('ABC', 5)", "C:[ABC]"},
      {"RIGHT('ABC', 2)", "C:[BC]"},
      {"RIGHT('ABC', 0)", "C:[]"},
      {"STUFF('ABCDEF', 2, 3, 'xy')", "C:[AxyEF]"},
      {"STUFF('ABC', 0, 1, 'x')", "C:[xBC]"},
      {"STUFF('ABC', 9, 1, 'x')", "C:[ABCx]"},
      {"STUFF('ABC', 2, 99, '')", "C:[A]"},
      {"STUFF('ABC', 2, -1, 'x')", "C:[AxBC]"},
      {"UPPER('aBz1')", "C:[ABZ1]"},
      {"LOWER(NAME)", "C:[smith     ]"},
      {"LTRIM(' \t x ')", "C:[x ]"},
      {"RTRIM(NAME) + '|'", "C:[Smith|]"},
      {"TRIM(' x \t') + '|'", "C:[ x|]"},
      {"TRIM('   ')", "C:[]"},
      {"LEN(NAME)", "N:10"},
      {"LEN('')", "N:0"},
      {"ASC('A')", "N:65"},
      {"ASC('')", "N:0"},
      {"ASC(CHR(233))", "N:233"},
      {"CHR(65) + CHR(321)", "C:[AA]"},
      {"CHR(-191)", "C:[A]"},
      {"LEN(CHR(0))", "N:1"},
      {"REPLICATE('ab', 3)", "C:[ababab]"},
      {"REPLICATE('ab', 0)", "C:[]"},
      {"REPLICATE('', 1e9)", "C:[]"},
      {"REPLICATE('ab', -1)", "E:401D"},
      {"REPLICATE('ab', 300)", "E:401D"},
      {"SPACE(3) + '|'", "C:[   |]"},
      {"SPACE(0)", "C:[]"},
      {"SPACE(-1)", "E:401D"},
      {"SPACE(600)", "E:401D"},
      {"AT('', 'abc')", "N:4"},
      {"AT('c', 'abc')", "N:3"},
      {"AT('d', 'abc')", "N:0"},
      {"AT('bc', 'abcbc')", "N:2"},
      {"AT('abcd', 'abc')", "N:0"},
      {"SPAN('aabxa', 'ab')", "N:3"},
      {"SPAN('xa', 'ab')", "N:0"},
      {"SPAN('ab', '')", "N:0"},
      {"ISALPHA('a1')", "L:T"},
      {"ISALPHA('1a')", "L:F"},
      {"ISALPHA(CHR(233))", "L:F"},
      {"ISALPHA('')", "L:F"},
      {"ISDIGIT('7x')", "L:T"},
      {"ISLOWER('a')", "L:T"},
      {"ISLOWER('A')", "L:F"},
      {"ISUPPER('A')", "L:T"},
      {"ISUPPER('')", "L:F"},
  };
  check_all(cases);
}

// STR with no width gives ten characters, so 5 becomes nine blanks and "5". A number wider than
// the width is not cut, and a width of 300 raises 0x401C.
TEST_F(ExprFuncs, NumberFunctions) {
  const ExprCase cases[] = {
      {"STR(3.14159, 6, 2)", "C:[  3.14]"},
      {"STR(5)", "C:[         5]"},
      {"STR(123456789012)", "C:[123456789012]"},
      {"STR(-2.5, 4, 1)", "C:[-2.5]"},
      {"STR(1, 300)", "E:401C"},
      {"STR(1e300, 10)", "E:401C"},
      {"STR(1, -3)", "C:[1]"},
      {"STR(3.14159, 10, -1)", "C:[  3.141590]"},  // "%*.*f" shows six decimals for a negative count
      {"VAL('  12.5xyz')", "N:12.5"},
      {"VAL('-3e2')", "N:-300"},
      {"VAL('abc')", "N:0"},
      {"VAL('')", "N:0"},
      {"VAL(LEFT('123', 2))", "N:12"},  // a view: the length bounds the number
      {"ABS(-2.5)", "N:2.5"},
      {"INT(-2.7)", "N:-2"},
      {"INT(2.7)", "N:2"},
      {"MAX(1, 2)", "N:2"},
      {"MIN(1, 2)", "N:1"},
      {"MOD(7, 3)", "N:1"},
      {"MOD(-7, 3)", "N:-1"},
      {"MOD(7.5, 2)", "N:1.5"},
      {"MOD(7, 0)", "E:404D"},  // the error of "/" for a zero divisor
      {"ROUND(5, 400)", "N:5"},  // more decimals than a double holds
      {"ROUND(5, -400)", "N:0"},
      {"ROUND(2.5, 0)", "N:3"},
      {"ROUND(2.45, 1)", "N:2.5"},
      {"ROUND(1234.5678, -2)", "N:1200"},
      {"ROUND(-2.5, 0)", "N:-3"},   // negative numbers round half away from zero
      {"ROUND(-2.7, 0)", "N:-3"},
      {"ROUND(-2.2, 0)", "N:-2"},
      {"ROUND(-1.25, 1)", "N:-1.3"},
  };
  check_all(cases);
}

// Dates render as yyyymmdd integers, and the blank date is 0. DOW counts Sunday as 1, so Saturday
// 9 March 2024 gives 7. CTOD reads the leading digits after any blanks, so "1991x" gives 1991.
TEST_F(ExprFuncs, DateFunctions) {
  const ExprCase cases[] = {
      {"CMONTH(BORN)", "C:[March]"},
      {"DTOC(BORN)", "C:[03/15/1991]"},
      {"DTOS(BORN)", "C:[19910315]"},
      {"DAY(BORN)", "N:15"},
      {"MONTH(BORN)", "N:3"},
      {"YEAR(BORN)", "N:1991"},
      {"DOW(BORN)", "N:6"},         // 15 March 1991 was a Friday
      {"CDOW(BORN)", "C:[Friday]"},
      {"CDOW(CTOD('20240303'))", "C:[Sunday]"},
      {"DOW(CTOD('20240309'))", "N:7"},
      {"DTOS(NODATE)", "C:[00000000]"},
      {"DTOC(NODATE)", "C:[  /  /    ]"},
      {"CMONTH(NODATE)", "C:[Unknown]"},
      {"CDOW(NODATE)", "C:[Unknown]"},
      {"DOW(NODATE)", "N:0"},
      {"CMONTH(CTOD('19911315'))", "C:[Unknown]"},  // no month 13
      {"CTOD('  19910315')", "D:19910315"},
      {"CTOD('1991x')", "D:1991"},
      {"CTOD('')", "D:0"},
      {"CTOD('99999999999999')", "D:2147483647"},
      {"DTOC(CTOD('-5'))", "C:[00/05/-000]"},
  };
  check_all(cases);
}

// TYPE turns an unknown name, an empty text or an unfinished text into "U" without raising. EVAL
// passes its errors through, and IIF evaluates both branches.
TEST_F(ExprFuncs, EvalTypeAndIif) {
  const ExprCase cases[] = {
      {"TYPE('1+1')", "C:[N]"},
      {"TYPE('NOSUCH')", "C:[U]"},
      {"TYPE('X') + 'Z'", "C:[UZ]"},
      {"TYPE('BORN')", "C:[D]"},
      {"TYPE('L')", "C:[L]"},
      {"TYPE('NAME')", "C:[C]"},
      {"TYPE('NOTE')", "C:[M]"},
      {"TYPE('')", "C:[U]"},
      {"TYPE('1 +')", "C:[U]"},
      {"TYPE(LEFT('1+1xyz', 3))", "C:[N]"},
      {"IIF(.T., 1, 'A')", "N:1"},
      {"IIF(F, 1, 'A')", "C:[A]"},
      {"IIF(L, NAME, DATE)", "C:[Smith     ]"},
      {"IIF(.T., 1, 1/0)", "E:404D"},  // both branches are evaluated
      {"EVAL('NAME + DATE')", "C:[Smith     XMAS]"},
      {"EVAL(LEFT('2*3+', 3))", "N:6"},
      {"EVAL('NOSUCH')", "E:12C2"},
      {"EVAL('1 2')", "E:4006"},
  };
  check_all(cases);
}

// RECSIZE is 51: the 50 bytes of field data (10+3+5+8+8+1+10+4+1) that the fixture asserts, plus
// one more byte.
TEST_F(ExprFuncs, TableFunctions) {
  const ExprCase cases[] = {
      {"RECCOUNT()", "N:1"},
      {"RECNO()", "N:1"},
      {"RECSIZE()", "N:51"},
      {"DELETED()", "L:F"},
      {"FIELD(1)", "C:[NAME]"},
      {"FIELD(9)", "C:[F]"},
      {"FIELD(0)", "C:[]"},
      {"FIELD(10)", "C:[]"},
      {"ISCOLOR()", "L:T"},
  };
  check_all(cases);
  // Marks the fixture's one record as deleted, so the next DELETED() reads true.
  dbf_set_deleted(*table_, true);
  EXPECT_EQ(eval("DELETED()"), "L:T");
  const ExprCase no_table[] = {
      {"RECCOUNT()", "N:0"}, {"RECNO()", "N:0"}, {"RECSIZE()", "N:0"},
      {"DELETED()", "L:F"},  {"FIELD(1)", "C:[]"},
  };
  // With a null table, the table functions give zero, false or empty text instead of raising.
  for (const ExprCase& c : no_table) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(outcome(engine_, c.text, nullptr), c.expected);
  }
  // A hook that answers 7 turns ISCOLOR false.
  expr_set_video_mode_query(engine_, [] { return 7; });
  EXPECT_EQ(eval("ISCOLOR()"), "L:F");
  // Clearing the hook gives the same answer as before any hook was set.
  expr_set_video_mode_query(engine_, nullptr);
  EXPECT_EQ(eval("ISCOLOR()"), "L:T");
}

TEST_F(ExprFuncs, EnvironmentAndClock) {
  // The variable is set in uppercase but asked for in lowercase, and GETENV still finds it. The
  // final argument 1 overwrites any earlier value.
  setenv("KLY_EXPR_TEST", "found it", 1);
  EXPECT_EQ(eval("GETENV('kly_expr_test')"), "C:[found it]");
  EXPECT_EQ(eval("GETENV('KLY_NO_SUCH_VARIABLE')"), "C:[]");
  EXPECT_EQ(eval("GETENV('')"), "C:[]");
  // Removes the variable so later tests in the same process do not see it.
  unsetenv("KLY_EXPR_TEST");
  // DATE() is today; TIME() has the form hh:mm:ss.
  auto today = [] {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char text[16];
    std::strftime(text, sizeof text, "C:[%Y%m%d]", &t);
    return std::string(text);
  };
  // Sampling the date before and after the evaluation lets the test pass even if midnight falls
  // between them.
  const std::string before = today();
  const std::string date = eval("DTOS(DATE())");
  const std::string time = eval("TIME()");
  const std::string after = today();
  EXPECT_TRUE(date == before || date == after) << date;
  // "C:[hh:mm:ss]" is twelve characters. The time starts at index 3, so the colons sit at indices
  // 5 and 8.
  ASSERT_EQ(time.size(), 12u);
  EXPECT_EQ(time[5], ':');
  EXPECT_EQ(time[8], ':');
  EXPECT_EQ(eval("DATE() > CTOD('20200101')"), "L:T");
}

}  // namespace
}  // namespace kly::engine
