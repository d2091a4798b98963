// An evaluation takes nothing from the heap: this test program replaces the global allocation
// functions with counting ones and evaluates keys and every computing function many times over
// several records, counting only inside the evaluations. The first round is a warm-up (the C
// library reads the time zone once); every later round must count zero. Under the address
// sanitizer, which owns malloc, only operator new is counted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/dbf_table.h"
#include "engine/expr_parse.h"
#include "engine/expr_strings.h"
#include "engine/table_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define KLY_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KLY_COUNT_MALLOC 0
#endif
#endif
#ifndef KLY_COUNT_MALLOC
#define KLY_COUNT_MALLOC 1
#endif

namespace {
bool g_counting = false;
long g_allocations = 0;
}  // namespace

#if KLY_COUNT_MALLOC
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
  if (g_counting) ++g_allocations;
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  if (g_counting) ++g_allocations;
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  if (g_counting) ++g_allocations;
  return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
}
#endif

void* operator new(size_t n) {
  if (g_counting) ++g_allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
// Releases pair with the malloc above (the compiler cannot see that through inlining).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace kly::engine {
namespace {

using testing::field;

class ExprAlloc : public testing::ScratchDir {};

// Evaluates text with counting on; returns the allocations it made. The result is checked after
// counting stops.
long counted_eval(const char* text, DbfTable* t, Value* out) {
  g_allocations = 0;
  g_counting = true;
  const Value* v = expr_eval(*t->engine, text, nullptr, t);
  g_counting = false;
  *out = *v;
  return g_allocations;
}

TEST_F(ExprAlloc, EvaluationsTakeNothingFromTheHeap) {
  // The moves schema plus one field of each other type.
  FieldDescriptor f[] = {field("FRS", 'C', 64),  field("TURN", 'C', 1),  field("SRC", 'C', 2),
                         field("DST", 'C', 2),   field("DN", 'C', 10),   field("AN", 'C', 6),
                         field("PM", 'C', 1),    field("PC", 'C', 1),    field("FLAG", 'C', 5),
                         field("NOTENUM", 'C', 5), field("QTY", 'N', 8, 2), field("BORN", 'D', 8),
                         field("OK", 'L', 1),    field("NOTE", 'M', 10)};
  const std::string p = path("MOVES.DBF");
  dbf_create(engine_, p.c_str(), 14, f);
  Table t = dbf_open(engine_, p.c_str(), 0);
  const char* rows[] = {
      "rnbqkbnrpppppppp                                PPPPPPPPRNBQKBNR",
      "rnbqkbnrpppppppp                    P           PPPP PPPRNBQKBNR",
      "rnbqkbnrpppp ppp            p       P           PPPP PPPRNBQKBNR",
  };
  for (int i = 0; i < 3; ++i) {
    dbf_append(*t);
    const std::string n = std::to_string(i);
    std::string rec = std::string(rows[i]) + (i % 2 ? "B" : "W") + "614c" + "P-K4      " +
                      "e4    " + "P" + " " + "00000" + "0000" + n + "   12.50" + "1991031" +
                      std::to_string(i + 1) + "T" + "        42";
    ASSERT_EQ(rec.size(), t->record_length - 1u);
    std::memcpy(dbf_write_record(*t), rec.data(), rec.size());
  }
  dbf_commit(*t);
  setenv("KLY_ALLOC_TEST", "yes", 1);

  const char* expressions[] = {
      "FRS+TURN+SRC+DST",
      "NOTENUM",
      "FRS+TURN",
      "UPPER(DN) + LOWER(AN) + TRIM(DN) + LTRIM(AN) + RTRIM(FLAG) - PM",
      "SUBSTR(FRS, 9, 8) + LEFT(FRS, 3) + RIGHT(FRS, 3) + STUFF(DN, 2, 1, 'x')",
      "STR(QTY, 8, 2) + STR(QTY) + DTOC(BORN) + DTOS(BORN) + CMONTH(BORN) + CDOW(BORN)",
      "CHR(65) + SPACE(3) + REPLICATE('ab', 3) + TIME() + GETENV('KLY_ALLOC_TEST')",
      "ABS(-QTY) + ASC(FRS) + AT('P', FRS) + DAY(BORN) + DOW(BORN) + INT(QTY) + LEN(FRS)",
      "MAX(QTY, 1) + MIN(QTY, 1) + MOD(QTY, 5) + MONTH(BORN) + YEAR(BORN) + ROUND(QTY, 1)",
      "RECCOUNT() + RECNO() + RECSIZE() + SPAN(FRS, 'rnbqk') + VAL(FLAG) + LEN(FIELD(1))",
      "IIF(OK .AND. .NOT. DELETED() .AND. ISCOLOR(), BORN + 30, DATE()) - CTOD('19900101')",
      "ISALPHA(FRS) .OR. ISDIGIT(FLAG) .OR. ISLOWER(FRS) .OR. ISUPPER(DN) .OR. 'P' $ FRS",
      "EVAL('FRS + TURN') + TYPE('QTY * 2') + TYPE('NOTE')",
      "FRS = 'rnbq' .AND. SRC <> DST .AND. QTY >= 12.5 .AND. BORN < DATE() .AND. QTY ** 2 > 0",
  };
  constexpr int kRounds = 50;
  for (int round = 0; round <= kRounds; ++round) {
    for (uint32_t r = 1; r <= 3; ++r) {
      dbf_goto(*t, static_cast<int32_t>(r), 0);
      for (const char* e : expressions) {
        SCOPED_TRACE(e);
        Value v;
        long count = 0;
        const int code = testing::catch_error(engine_, [&] { count = counted_eval(e, t.get(), &v); }).code;
        g_counting = false;
        ASSERT_EQ(code, 0);
        ASSERT_NE(v.type, 0);
        if (round > 0) {
          ASSERT_EQ(count, 0) << "round " << round << ", record " << r;
        }
      }
    }
  }
  // The key itself is right on every record.
  dbf_goto(*t, 2, 0);
  Value key;
  ASSERT_EQ(counted_eval("FRS+TURN+SRC+DST", t.get(), &key), 0);
  EXPECT_EQ(std::string(key.chars.text, key.chars.length), std::string(rows[1]) + "B614c");
  unsetenv("KLY_ALLOC_TEST");
  dbf_close(t);
}

// The counter sees allocations at all: a plain heap allocation inside the window counts.
TEST_F(ExprAlloc, CounterCountsAllocations) {
  g_allocations = 0;
  g_counting = true;
  std::string* s = new std::string(100, 'x');
  void* m = std::malloc(10);
  g_counting = false;
  std::free(m);
  delete s;
  EXPECT_GE(g_allocations, KLY_COUNT_MALLOC ? 2 : 1);
}

}  // namespace
}  // namespace kly::engine
