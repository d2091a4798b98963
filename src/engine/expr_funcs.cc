// The function table and the built-in functions. Character results are new texts of the string
// space, fixed texts (day and month names, type letters, the empty text), or, for LEFT, RIGHT,
// SUBSTR and the trims, views of their argument's text.
#include "engine/expr_funcs.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/expr_codes.h"
#include "engine/expr_context.h"
#include "engine/expr_dates.h"
#include "engine/expr_number.h"
#include "engine/expr_ops.h"
#include "engine/expr_parse.h"
#include "engine/expr_strings.h"
#include "engine/field_value.h"
#include "engine/file_system.h"

namespace kly::engine {

namespace {

// The clock of the engine the expression is evaluated in.
std::time_t clock_now(const ExprContext& cx) { return cx.engine.files().now(); }

// Short names of the value types for the signature rows below, where each stands for a result or
// parameter mask.
constexpr uint8_t N = kValueNumeric, D = kValueDate, L = kValueLogical, C = kValueCharacter;
// Narrowed to the single byte that a row's mask fields hold.
constexpr uint8_t kNDLC = static_cast<uint8_t>(kMaskNDLC);
constexpr uint8_t kAny = static_cast<uint8_t>(kMaskAny);

// Presence bits: parameter i required (1) or optional (2), two bits each from the lowest.
constexpr uint8_t req(int i) { return static_cast<uint8_t>(1 << (2 * i)); }
// opt sets the upper bit of parameter i's pair and req the lower one; required_arguments reads
// only the lower bits.
constexpr uint8_t opt(int i) { return static_cast<uint8_t>(2 << (2 * i)); }

// Each enumerator is the index of the kRows entry whose trailing comment carries its name, so the
// two lists must keep the same order.
enum Row : uint8_t {
  kRowNofN, kRowNofC, kRowNofAnyC, kRowCofD, kRowCofN, kRowDofC, kRowD, kRowNofD, kRowL,
  kRowAnyOfC, kRowCofC, kRowIif, kRowLofC, kRowCofCN, kRowNofNN, kRowN, kRowNofCC, kRowStr,
  kRowStuff, kRowSubstr, kRowC, kRowLofN, kRowCofOptN, kRowCofAnyC, kRowAny,
};

// A row gives the result mask (the letter the row's name begins with), the presence bits and up to
// four parameter masks; a zero mask means no argument may stand at that place, which
// check_arguments turns into kErrExprType.
constexpr SignatureRow kRows[kSignatureRowCount] = {
    {N, req(0), {N, 0, 0, 0}},                                // kRowNofN
    {N, req(0), {C, 0, 0, 0}},                                // kRowNofC
    {N, req(0) | req(1), {kNDLC, C, 0, 0}},                   // kRowNofAnyC
    {C, req(0), {D, 0, 0, 0}},                                // kRowCofD
    {C, req(0), {N, 0, 0, 0}},                                // kRowCofN
    {D, req(0), {C, 0, 0, 0}},                                // kRowDofC
    {D, 0, {0, 0, 0, 0}},                                     // kRowD
    {N, req(0), {D, 0, 0, 0}},                                // kRowNofD
    {L, 0, {0, 0, 0, 0}},                                     // kRowL
    {kAny, req(0), {C, 0, 0, 0}},                             // kRowAnyOfC
    {C, req(0), {C, 0, 0, 0}},                                // kRowCofC
    {kAny, req(0) | req(1) | req(2), {L, kAny, kAny, 0}},     // kRowIif
    {L, req(0), {C, 0, 0, 0}},                                // kRowLofC
    {C, req(0) | req(1), {C, N, 0, 0}},                       // kRowCofCN
    {N, req(0) | req(1), {N, N, 0, 0}},                       // kRowNofNN
    {N, 0, {0, 0, 0, 0}},                                     // kRowN
    {N, req(0) | req(1), {C, C, 0, 0}},                       // kRowNofCC
    {C, req(0) | opt(1) | opt(2), {N, N, N, 0}},              // kRowStr
    {C, req(0) | req(1) | req(2) | req(3), {C, N, N, C}},     // kRowStuff
    {C, req(0) | req(1) | opt(2), {C, N, N, 0}},              // kRowSubstr
    {C, 0, {0, 0, 0, 0}},                                     // kRowC
    {L, req(0), {N, 0, 0, 0}},                                // kRowLofN
    {C, opt(0), {N, 0, 0, 0}},                                // kRowCofOptN
    {C, req(0) | req(1), {kNDLC, C, 0, 0}},                   // kRowCofAnyC
    {kAny, 0, {0, 0, 0, 0}},                                  // kRowAny
};

// Function numbers: places in the table below.
enum Fn : uint8_t {
  // Alphabetical, in the same order as kFunctions, because a function's number is its place there;
  // EOF_ and FILE_ carry an underscore so they do not clash with the C library's EOF macro and
  // FILE type.
  ABS, ASC, AT, BOF, CDOW, CHR, CMDLEVEL, CMONTH, COL, CTOD, DATE, DAY, DBF, DELETED, DISKSPACE,
  DOW, DTOC, DTOS, EOF_, ERROR, EVAL, EXP, FEOF, FIELD, FILE_, FKLABEL, FKMAX, FOUND, GETENV, IIF,
  INKEY, INT, ISALPHA, ISCOLOR, ISDIGIT, ISLOWER, ISRESIDENT, ISUPPER, KEYEXP, LASTKEY, LEFT, LEN,
  LOG, LOWER, LTRIM, LUPDATE, MAX, MEMORY, MESSAGE, MIN, MOD, MONTH, NDX, OS, PCOL, PROCLEVEL,
  PROCLINE, PROCNAME, PROW, RADIX, RAWKEY, READKEY, RECCOUNT, RECNO, RECSIZE, REPLICATE, RIGHT,
  ROUND, ROW, RTRIM, SCOPE, SPACE, SPAN, SQRT, STR, STUFF, SUBSTR, TIME, TRANSFORM, TRIM, TYPE,
  UPPER, VAL, VERSION, WCOL, WHEIGHT, WINDOW, WROW, WWIDTH, YEAR, kFnCount
};
// Ties the enum to the declared count, so kFunctions and the call table below have one slot per
// enumerator.
static_assert(kFnCount == kFunctionCount);

// Kept in strcmp order of the names, which function_lookup's binary search relies on; a name
// placed out of order could no longer be found.
constexpr FunctionEntry kFunctions[kFunctionCount] = {
    {"ABS", kRowNofN},       {"ASC", kRowNofC},        {"AT", kRowNofAnyC},
    {"BOF", kRowL},          {"CDOW", kRowCofD},       {"CHR", kRowCofN},
    {"CMDLEVEL", kRowN},     {"CMONTH", kRowCofD},     {"COL", kRowN},
    {"CTOD", kRowDofC},      {"DATE", kRowD},          {"DAY", kRowNofD},
    {"DBF", kRowC},          {"DELETED", kRowL},       {"DISKSPACE", kRowN},
    {"DOW", kRowNofD},       {"DTOC", kRowCofD},       {"DTOS", kRowCofD},
    {"EOF", kRowL},          {"ERROR", kRowN},         {"EVAL", kRowAnyOfC},
    {"EXP", kRowNofN},       {"FEOF", kRowLofN},       {"FIELD", kRowCofN},
    {"FILE", kRowLofC},      {"FKLABEL", kRowCofN},    {"FKMAX", kRowN},
    {"FOUND", kRowL},        {"GETENV", kRowCofC},     {"IIF", kRowIif},
    {"INKEY", kRowN},        {"INT", kRowNofN},        {"ISALPHA", kRowLofC},
    {"ISCOLOR", kRowL},      {"ISDIGIT", kRowLofC},    {"ISLOWER", kRowLofC},
    {"ISRESIDENT", kRowL},   {"ISUPPER", kRowLofC},    {"KEYEXP", kRowCofOptN},
    {"LASTKEY", kRowN},      {"LEFT", kRowCofCN},      {"LEN", kRowNofC},
    {"LOG", kRowNofN},       {"LOWER", kRowCofC},      {"LTRIM", kRowCofC},
    {"LUPDATE", kRowD},      {"MAX", kRowNofNN},       {"MEMORY", kRowN},
    {"MESSAGE", kRowC},      {"MIN", kRowNofNN},       {"MOD", kRowNofNN},
    {"MONTH", kRowNofD},     {"NDX", kRowCofOptN},     {"OS", kRowC},
    {"PCOL", kRowN},         {"PROCLEVEL", kRowN},     {"PROCLINE", kRowN},
    {"PROCNAME", kRowC},     {"PROW", kRowN},          {"RADIX", kRowStr},
    {"RAWKEY", kRowN},       {"READKEY", kRowN},       {"RECCOUNT", kRowN},
    {"RECNO", kRowN},        {"RECSIZE", kRowN},       {"REPLICATE", kRowCofCN},
    {"RIGHT", kRowCofCN},    {"ROUND", kRowNofNN},     {"ROW", kRowN},
    {"RTRIM", kRowCofC},     {"SCOPE", kRowAny},       {"SPACE", kRowCofN},
    {"SPAN", kRowNofCC},     {"SQRT", kRowNofN},       {"STR", kRowStr},
    {"STUFF", kRowStuff},    {"SUBSTR", kRowSubstr},   {"TIME", kRowC},
    {"TRANSFORM", kRowCofAnyC}, {"TRIM", kRowCofC},    {"TYPE", kRowCofC},
    {"UPPER", kRowCofC},     {"VAL", kRowNofC},        {"VERSION", kRowC},
    {"WCOL", kRowN},         {"WHEIGHT", kRowN},       {"WINDOW", kRowC},
    {"WROW", kRowN},         {"WWIDTH", kRowN},        {"YEAR", kRowNofD},
};

constexpr int kDefaultVideoMode = 0x10;  // the colour EGA

// Result setters.
void set_text(Value& v, const char* text, long length) {
  // The value only points at text, copying nothing, so the bytes must outlive the value; the
  // length is narrowed to 16 bits.
  v.type = kValueCharacter;
  v.chars.text = text;
  v.chars.length = static_cast<uint16_t>(length);
}
// A copy of length bytes in the string space.
void set_new_text(StringSpace& space, Value& v, const char* text, long length) {
  // Used where the source bytes live on the stack or in storage the engine does not own.
  set_text(v, space.copy(text, length, false), length);
}

const char* text_of(const Value& v) { return v.chars.text; }
long length_of(const Value& v) { return v.chars.length; }
// Returns -1 for an empty text, so ASC gives 0 and the IS tests give false; the unsigned char cast
// makes bytes above 127 read 128 to 255 rather than negative numbers.
int first_char(const Value& v) {
  return v.chars.length > 0 ? static_cast<unsigned char>(v.chars.text[0]) : -1;
}
bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

// The integer at the start of a text as atol reads it: white space, a sign, digits. Saturates.
// (64 bits, where long may be only 32.)
int64_t read_long(const char* text, long len) {
  // Skips the same white space as isspace in the C locale: space and tab to carriage return.
  long i = 0;
  while (i < len && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < len && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Once n reaches 10^11 further digits are still consumed but no longer added, which keeps n far
  // from overflow; any such value is already beyond what clamp_to_int32 lets through, so for
  // example "  -123x" gives -123 and a lone "+" gives 0.
  int64_t n = 0;
  while (i < len && text[i] >= '0' && text[i] <= '9') {
    if (n < 100000000000) n = n * 10 + (text[i] - '0');
    ++i;
  }
  return negative ? -n : n;
}

// Keeps the value between -2147483647 and 2147483647, the same bound on both sides.
int32_t clamp_to_int32(int64_t n) {
  if (n > 2147483647) return 2147483647;
  if (n < -2147483647) return -2147483647;
  return static_cast<int32_t>(n);
}

// Writes into a fresh block of the string space and never into the argument's own bytes, which may
// be a view of a record or of another value; only the ASCII letters change.
void upper_or_lower(StringSpace& space, Value& v, bool to_upper) {
  const long n = length_of(v);
  char* out = space.take(n);
  const char* in = text_of(v);
  for (long i = 0; i < n; ++i) {
    char c = in[i];
    if (to_upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (!to_upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    out[i] = c;
  }
  set_text(v, out, n);
}

// TYPE: the letter of the text's value type; "U" when evaluating it raised any error.
void type_letter(ExprContext& cx, Value& v) {
  Value r;
  {
    ErrorFrame frame(cx.engine, 0);
    // The text is read from v before set_text overwrites v with the letter, since v is both the
    // argument and the result.
    if (frame.run([&] { r = expr_nested_eval(cx, text_of(v), v.chars.length); }) != 0) r.type = 0;
  }
  const char* letter = "U";
  switch (r.type) {
    case kValueNumeric: letter = "N"; break;
    case kValueDate: letter = "D"; break;
    case kValueLogical: letter = "L"; break;
    case kValueCharacter: letter = "C"; break;
    case kValueMemo: letter = "M"; break;
    default: break;
  }
  set_text(v, letter, 1);
}

// ROUND: half away from zero, to n decimals (10 to the n as exp(n ln 10)).
double round_to(double x, double n) {
  // Raising 10 this way lets n be negative or fractional; for example x = 7.5 with n = 0 gives p =
  // 1 and floor(8.0) = 8, and x = -7.5 gives -8 by the mirrored branch.
  const double p = std::exp(n * std::log(10.0));
  // More decimals than a double holds leave x as it is; fewer than none leave nothing.
  if (!std::isfinite(x) || !std::isfinite(x * p)) return x;
  // p is 0 only when a very negative n underflows the exponential.
  if (p == 0) return 0;
  if (x >= 0) return std::floor(x * p + 0.5) / p;
  return -std::floor(-x * p + 0.5) / p;
}

// The count check comes first so that params[i] never reads past the row; walking from the last
// argument down, a zero mask means one argument too many, for example SUBSTR with four arguments
// stops at params[3].
void check_arguments(int fn, const Value* args, int count) {
  if (count > kMaxArguments) raise(kErrExprType);
  const SignatureRow& row = kRows[kFunctions[fn].row];
  for (int i = count - 1; i >= 0; --i) {
    if (row.params[i] == 0) raise(kErrExprType);
    require(args[i], row.params[i]);
  }
  // Too few arguments are caught only after every given one has passed its type check.
  if (count < required_arguments(fn)) raise(kErrExprType);
}

// One call of a built-in function: the cell its result goes into (the first argument's) and the
// arguments, where one not given reads as the first (the row's masks decided which may be left
// out, and the function reads only those it was given).
struct Call {
  ExprContext& cx;
  Value* args;
  int count;

  Value& result() const { return args[0]; }
  // A place past count reads the first argument, so a missing argument never points outside the
  // array.
  const Value& arg(int i) const { return args[count > i ? i : 0]; }
  StringSpace& space() const { return cx.strings; }
  DbfTable* table() const { return cx.table; }
};
using Builtin = void (*)(const Call& c);

// Pairs a function number with its code; the family lists below are merged into one table indexed
// by number.
struct BuiltinRow {
  Fn fn;
  Builtin call;
};

// Numbers.
void abs_call(const Call& c) { set_number(c.result(), std::fabs(c.arg(0).number)); }
// Truncates toward zero, so INT(-2.7) is -2.
void int_call(const Call& c) { set_number(c.result(), std::trunc(c.arg(0).number)); }
void max_call(const Call& c) {
  const Value &a = c.arg(0), &b = c.arg(1);
  // A tie, or a comparison that is false (as with NaN), answers the first argument; MIN below does
  // the same.
  set_number(c.result(), b.number > a.number ? b.number : a.number);
}
void min_call(const Call& c) {
  const Value &a = c.arg(0), &b = c.arg(1);
  set_number(c.result(), b.number < a.number ? b.number : a.number);
}
void mod_call(const Call& c) {
  const Value &a = c.arg(0), &b = c.arg(1);
  // The zero divisor is refused before fmod, whose result takes the dividend's sign: MOD(-7, 3) is
  // -1.
  if (b.number == 0.0) raise(kErrExprDivideByZero);
  set_number(c.result(), std::fmod(a.number, b.number));
}
void round_call(const Call& c) { set_number(c.result(), round_to(c.arg(0).number, c.arg(1).number)); }

constexpr BuiltinRow kNumberFunctions[] = {
    {ABS, abs_call}, {INT, int_call}, {MAX, max_call},
    {MIN, min_call}, {MOD, mod_call}, {ROUND, round_call},
};

// Texts: searching, cutting, building. LEFT, RIGHT, SUBSTR and the trims answer views of their
// argument's text; the others new texts of the string space.
void at_call(const Call& c) {
  const Value &a = c.arg(0), &b = c.arg(1);
  // The row admits any of N, D, L and C as the first argument, so AT narrows it to character here.
  require(a, kValueCharacter);
  const long n = length_of(a), h = length_of(b);
  long at = 0;
  if (n == 0) {
    // An empty search text is found just past the end, e.g. AT("", "abc") is 4.
    at = h + 1;
  } else {
    // Tries each start in turn, so AT("b", "abc") is 2, and a text that is not found keeps 0.
    for (long i = 0; i + n <= h; ++i) {
      if (std::memcmp(text_of(b) + i, text_of(a), static_cast<size_t>(n)) == 0) {
        at = i + 1;
        break;
      }
    }
  }
  set_number(c.result(), static_cast<double>(at));
}
void left_call(const Call& c) {
  const Value &a = c.arg(0), &b = c.arg(1);
  const long n = trunc_to_long(b.number);
  // The count is clamped to 0 through the text's length, and the result is a view of the
  // argument's first bytes.
  set_text(c.result(), text_of(a), n <= 0 ? 0 : n < length_of(a) ? n : length_of(a));
}
void len_call(const Call& c) { set_number(c.result(), static_cast<double>(length_of(c.arg(0)))); }
void lower_call(const Call& c) { upper_or_lower(c.space(), c.result(), false); }
void upper_call(const Call& c) { upper_or_lower(c.space(), c.result(), true); }
void ltrim_call(const Call& c) {
  const Value& a = c.arg(0);
  long i = 0;
  while (i < length_of(a) && is_blank_or_tab(text_of(a)[i])) ++i;
  set_text(c.result(), text_of(a) + i, length_of(a) - i);
}
void rtrim_call(const Call& c) {  // RTRIM and TRIM
  const Value& a = c.arg(0);
  long n = length_of(a);
  while (n > 0 && is_blank_or_tab(text_of(a)[n - 1])) --n;
  set_text(c.result(), text_of(a), n);
}
void replicate_call(const Call& c) {
  const Value &a = c.arg(0), &b = c.arg(1);
  const long times = trunc_to_long(b.number);
  const long n = length_of(a);
  // A negative count is refused before any space is taken.
  if (times < 0) raise(kErrExprStringSpace);
  // Above the string space's size the total is set to one byte more than the space, so take
  // refuses it instead of multiplying; REPLICATE("ab", 3) takes 6 bytes and copies at 0, 2 and 4,
  // giving "ababab".
  const long total = times > StringSpace::kSize ? StringSpace::kSize + 1 : n * times;
  const char* in = text_of(a);
  // An empty text takes no space whatever the count.
  char* out = c.space().take(n == 0 ? 0 : total);
  for (long i = 0; n > 0 && i < times; ++i) std::memmove(out + i * n, in, static_cast<size_t>(n));
  set_text(c.result(), out, n == 0 ? 0 : total);
}
void right_call(const Call& c) {
  const Value &a = c.arg(0), &b = c.arg(1);
  long n = trunc_to_long(b.number);
  if (n < 0) n = 0;
  if (n > length_of(a)) n = length_of(a);
  // The view starts n bytes before the end, clamped to the whole text.
  set_text(c.result(), text_of(a) + length_of(a) - n, n);
}
void space_call(const Call& c) {
  const long n = trunc_to_long(c.arg(0).number);
  char* out = c.space().take(n);  // a negative or too large n raises 0x401D
  std::memset(out, ' ', static_cast<size_t>(n));
  set_text(c.result(), out, n);
}
// Counts the leading characters of the first text that occur anywhere in the second: SPAN("aabxa",
// "ab") is 3, and an empty second text gives 0.
void span_call(const Call& c) {
  const Value &a = c.arg(0), &b = c.arg(1);
  long i = 0;
  while (i < length_of(a) && length_of(b) > 0 &&
         std::memchr(text_of(b), text_of(a)[i], static_cast<size_t>(length_of(b)))) {
    ++i;
  }
  set_number(c.result(), static_cast<double>(i));
}
void stuff_call(const Call& c) {
  const Value &a = c.arg(0), &b = c.arg(1), &c3 = c.arg(2), &insert = c.arg(3);
  const long len = length_of(a);
  long p = trunc_to_long(b.number);
  long n = trunc_to_long(c3.number);
  // Start and count are clamped into the text, so no copy below leaves it.
  if (p < 1) p = 1;
  if (p > len + 1) p = len + 1;
  if (n < 0) n = 0;
  if (n > len - p + 1) n = len - p + 1;
  // STUFF("abcdef", 2, 3, "XY") gives total 6 - 3 + 2 = 5: "a", then "XY", then the 2 bytes from
  // index 4, "ef", for "aXYef".
  const long total = len - n + length_of(insert);
  char* out = c.space().take(total);
  std::memmove(out, text_of(a), static_cast<size_t>(p - 1));
  std::memmove(out + p - 1, text_of(insert), static_cast<size_t>(length_of(insert)));
  std::memmove(out + p - 1 + length_of(insert), text_of(a) + p - 1 + n,
               static_cast<size_t>(len - (p - 1) - n));
  set_text(c.result(), out, total);
}
void substr_call(const Call& c) {
  const Value &a = c.arg(0), &b = c.arg(1), &c3 = c.arg(2);
  const long len = length_of(a);
  const long p = trunc_to_long(b.number);
  // Only a start below 1 raises; a start past the end gives an empty view.
  if (p < 1) raise(kErrExprSubstrStart);
  if (p > len) {
    set_text(c.result(), text_of(a), 0);
    return;
  }
  long n = len - p + 1;
  // The length is read only when given, so the fallback to the first argument never leaks in;
  // SUBSTR("hello", 2, 3) is a view of "ell", and a negative length gives an empty one.
  if (c.count >= 3) {
    const long want = trunc_to_long(c3.number);
    if (want < 0) n = 0;
    else if (want < n) n = want;
  }
  set_text(c.result(), text_of(a) + p - 1, n);
}

// TRIM and RTRIM share one implementation.
constexpr BuiltinRow kTextFunctions[] = {
    {AT, at_call},         {LEFT, left_call},     {LEN, len_call},
    {LOWER, lower_call},   {LTRIM, ltrim_call},   {REPLICATE, replicate_call},
    {RIGHT, right_call},   {RTRIM, rtrim_call},   {SPACE, space_call},
    {SPAN, span_call},     {STUFF, stuff_call},   {SUBSTR, substr_call},
    {TRIM, rtrim_call},    {UPPER, upper_call},
};

// Characters: a code and its character, and the tests of a text's first character.
void asc_call(const Call& c) {
  const int ch = first_char(c.arg(0));
  set_number(c.result(), ch < 0 ? 0 : ch);
}
void chr_call(const Call& c) {
  // Only the low 8 bits are kept, so CHR(321) is "A" (321 & 0xFF = 65); ch is a local, hence the
  // copy.
  const char ch =
      static_cast<char>(static_cast<unsigned long>(trunc_to_long(c.arg(0).number)) & 0xFF);
  set_new_text(c.space(), c.result(), &ch, 1);
}
void isalpha_call(const Call& c) {
  const int ch = first_char(c.arg(0));
  // ASCII letters only; bytes above 127 never count.
  set_logical(c.result(), (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'));
}
void isdigit_call(const Call& c) {
  const int ch = first_char(c.arg(0));
  set_logical(c.result(), ch >= '0' && ch <= '9');
}
void islower_call(const Call& c) {
  const int ch = first_char(c.arg(0));
  set_logical(c.result(), ch >= 'a' && ch <= 'z');
}
void isupper_call(const Call& c) {
  const int ch = first_char(c.arg(0));
  set_logical(c.result(), ch >= 'A' && ch <= 'Z');
}

constexpr BuiltinRow kCharacterFunctions[] = {
    {ASC, asc_call},         {CHR, chr_call},         {ISALPHA, isalpha_call},
    {ISDIGIT, isdigit_call}, {ISLOWER, islower_call}, {ISUPPER, isupper_call},
};

// Dates and the clock (the engine's).
void cdow_call(const Call& c) {
  const Value& a = c.arg(0);
  // A blank date and any weekday outside 0 to 6 give "Unknown"; the names are fixed strings, so
  // nothing is copied.
  const char* name = a.date == kBlankDate ? "Unknown" : day_name(date_weekday(a.date));
  set_text(c.result(), name, static_cast<long>(std::strlen(name)));
}
void cmonth_call(const Call& c) {
  const Value& a = c.arg(0);
  const char* name = a.date == kBlankDate ? "Unknown" : month_name(date_month(a.date));
  set_text(c.result(), name, static_cast<long>(std::strlen(name)));
}
void date_call(const Call& c) {
  const std::time_t now = clock_now(c.cx);
  std::tm t{};
  localtime_r(&now, &t);
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions when building the YYYYMMDD
  // number.
  set_date(c.result(), (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday);
}
void day_call(const Call& c) { set_number(c.result(), date_day(c.arg(0).date)); }
void dow_call(const Call& c) {
  const Value& a = c.arg(0);
  // Sunday is 1 and Saturday 7, leaving 0 for the blank date.
  set_number(c.result(), a.date == kBlankDate ? 0 : date_weekday(a.date) + 1);
}
void month_call(const Call& c) { set_number(c.result(), date_month(c.arg(0).date)); }
void time_call(const Call& c) {
  const std::time_t now = clock_now(c.cx);
  std::tm t{};
  localtime_r(&now, &t);
  char buffer[32];
  // Always eight characters HH:MM:SS from the engine's clock in local time, copied because the
  // buffer is on the stack.
  const int n =
      std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  set_new_text(c.space(), c.result(), buffer, n);
}
void year_call(const Call& c) { set_number(c.result(), date_year(c.arg(0).date)); }

constexpr BuiltinRow kDateFunctions[] = {
    {CDOW, cdow_call}, {CMONTH, cmonth_call}, {DATE, date_call}, {DAY, day_call},
    {DOW, dow_call},   {MONTH, month_call},   {TIME, time_call}, {YEAR, year_call},
};

// Conversions between texts, numbers and dates.
void ctod_call(const Call& c) {
  const Value& a = c.arg(0);
  // The text's leading integer becomes the date number as it stands; an out-of-range month or day
  // stays in it and is carried by the calendar arithmetic.
  set_date(c.result(), clamp_to_int32(read_long(text_of(a), length_of(a))));
}
void dtoc_call(const Call& c) {
  char buffer[32];
  date_text(c.arg(0).date, buffer);
  set_new_text(c.space(), c.result(), buffer, 10);
}
void dtos_call(const Call& c) {
  char buffer[32];
  // Zero padding to eight digits makes the blank date "00000000".
  const int n = std::snprintf(buffer, sizeof buffer, "%08ld", static_cast<long>(c.arg(0).date));
  set_new_text(c.space(), c.result(), buffer, n);
}
void str_call(const Call& c) {
  const Value &a = c.arg(0), &b = c.arg(1), &c3 = c.arg(2);
  // Width defaults to 10 and decimals to 0 when not given; a negative width counts as 0.
  long width = c.count >= 2 ? trunc_to_long(b.number) : 10;
  long decimals = c.count >= 3 ? trunc_to_long(c3.number) : 0;
  if (width < 0) width = 0;
  if (width > 256 || decimals > 256) raise(kErrExprConversionTooLong);
  const TextRef t =
      value_text(c.cx.conversion, a, static_cast<int>(width), static_cast<int>(decimals));
  set_new_text(c.space(), c.result(), t.text, t.length);
}
void val_call(const Call& c) {
  const Value& a = c.arg(0);
  const char* text = text_of(a);
  const long len = length_of(a);
  long i = 0;
  while (i < len && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  double x = 0;
  // x starts at 0 for the result when read_decimal sets nothing.
  read_decimal(text + i, static_cast<int>(len - i), true, &x);
  set_number(c.result(), x);
}

constexpr BuiltinRow kConversionFunctions[] = {
    {CTOD, ctod_call}, {DTOC, dtoc_call}, {DTOS, dtos_call}, {STR, str_call}, {VAL, val_call},
};

// The current table, the environment and the display.
void deleted_call(const Call& c) {
  set_logical(c.result(), c.table() != nullptr && dbf_deleted(*c.table()));
}
void field_call(const Call& c) {
  DbfTable* table = c.table();
  const long n = trunc_to_long(c.arg(0).number);
  // Field numbers count from 1; no table or a number out of range gives the empty text rather than
  // an error.
  if (table == nullptr || n < 1 || n > dbf_field_count(*table)) {
    set_text(c.result(), "", 0);
  } else {
    const FieldDescriptor& d = field_descriptor(table, static_cast<int>(n - 1));
    // strnlen bounds the length by the name array, which need not end in a terminator; the result
    // is a view of the descriptor's name.
    set_text(c.result(), d.name, static_cast<long>(strnlen(d.name, sizeof d.name)));
  }
}
void reccount_call(const Call& c) {
  // Without a table RECCOUNT, RECNO and RECSIZE all answer 0.
  set_number(c.result(), c.table() ? static_cast<double>(dbf_record_count(*c.table())) : 0);
}
void recno_call(const Call& c) {
  set_number(c.result(), c.table() ? static_cast<double>(c.table()->current) : 0);
}
void recsize_call(const Call& c) {
  set_number(c.result(), c.table() ? static_cast<double>(dbf_record_length(*c.table())) : 0);
}
void getenv_call(const Call& c) {
  const Value& a = c.arg(0);
  char name[256];
  const long n = length_of(a);
  const char* value = nullptr;
  // Names of 256 bytes or more are never looked up, which leaves room for the terminator.
  if (n < static_cast<long>(sizeof name)) {
    for (long i = 0; i < n; ++i) {
      const char ch = text_of(a)[i];
      // The name is matched in capitals: ASCII lowercase letters are raised before the lookup.
      name[i] = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
    }
    name[n] = '\0';
    // A name holding a zero byte is skipped, since getenv would read only the part before it.
    if (std::memchr(name, 0, static_cast<size_t>(n)) == nullptr) value = std::getenv(name);
  }
  if (value == nullptr) value = "";
  // The variable's value is copied because its storage belongs to the C library; a missing one
  // gives the empty text.
  set_new_text(c.space(), c.result(), value, static_cast<long>(std::strlen(value)));
}
void iscolor_call(const Call& c) {
  const int mode = c.cx.video_mode != nullptr ? c.cx.video_mode() : kDefaultVideoMode;
  // Only mode 7 counts as not colour.
  set_logical(c.result(), mode != 7);
}

constexpr BuiltinRow kTableAndSystemFunctions[] = {
    {DELETED, deleted_call}, {FIELD, field_call},   {RECCOUNT, reccount_call},
    {RECNO, recno_call},     {RECSIZE, recsize_call}, {GETENV, getenv_call},
    {ISCOLOR, iscolor_call},
};

// Expressions within expressions: the choice, a text evaluated, its type.
void eval_call(const Call& c) {
  const Value& a = c.arg(0);
  // Unlike TYPE, errors of the nested evaluation propagate to the caller; the text is read before
  // the result cell is overwritten.
  c.result() = expr_nested_eval(c.cx, text_of(a), a.chars.length);
}
// Copies the chosen value whole, type included; both branches were already evaluated as arguments.
void iif_call(const Call& c) { c.result() = c.arg(0).logical ? c.arg(1) : c.arg(2); }
void type_call(const Call& c) { type_letter(c.cx, c.result()); }

constexpr BuiltinRow kEvaluationFunctions[] = {
    {EVAL, eval_call}, {IIF, iif_call}, {TYPE, type_call},
};

// The call of every function by its number; null for the functions only recognised.
struct BuiltinTable {
  Builtin call[kFunctionCount] = {};
  bool listed_twice = false;  // a function in two families (a mistake of this file)
};

template <size_t N>
constexpr void add_family(BuiltinTable& table, const BuiltinRow (&rows)[N]) {
  for (const BuiltinRow& row : rows) {
    // A slot that is already filled marks the table, which the static_assert below turns into a
    // build error.
    if (table.call[row.fn] != nullptr) table.listed_twice = true;
    table.call[row.fn] = row.call;
  }
}

// Immediately invoked so that the whole table, and the checks on it, are done at compile time.
constexpr BuiltinTable kBuiltins = [] {
  BuiltinTable table;
  add_family(table, kNumberFunctions);
  add_family(table, kTextFunctions);
  add_family(table, kCharacterFunctions);
  add_family(table, kDateFunctions);
  add_family(table, kConversionFunctions);
  add_family(table, kTableAndSystemFunctions);
  add_family(table, kEvaluationFunctions);
  return table;
}();

constexpr int computing_functions() {
  int n = 0;
  for (Builtin b : kBuiltins.call) n += b != nullptr ? 1 : 0;
  return n;
}
// 49 is the sum of the seven families' lengths (6, 14, 6, 8, 5, 7 and 3), so adding or dropping an
// implementation means changing it.
static_assert(!kBuiltins.listed_twice && computing_functions() == 49);

}  // namespace

const FunctionEntry& function_entry(int fn) { return kFunctions[fn]; }
const SignatureRow& signature_row(int row) { return kRows[row]; }

// Takes the highest parameter whose required bit is set and ignores optional bits: kRowSubstr's 1
// | 4 | 32 = 37 sets bits 0 and 2, giving 2, and kRowCofOptN's 2 gives 0.
int required_arguments(int fn) {
  const uint8_t presence = kRows[kFunctions[fn].row].presence;
  int n = 0;
  for (int i = 0; i < kMaxArguments; ++i) {
    if ((presence >> (2 * i)) & 1) n = i + 1;
  }
  return n;
}

int function_lookup(const char* name) {
  // A lower-bound binary search that ends on the first name not below the one asked for.
  int lo = 0, hi = kFunctionCount;  // first entry not below name
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (std::strcmp(kFunctions[mid].name, name) < 0) lo = mid + 1;
    else hi = mid;
  }
  if (lo < kFunctionCount) {
    const char* candidate = kFunctions[lo].name;
    if (std::strcmp(candidate, name) == 0) return lo;
    const size_t n = std::strlen(name);
    // An abbreviation of at least four characters matches only that first candidate, so "SUBS"
    // finds SUBSTR and "PROC" finds PROCLEVEL; the comparison is byte-exact, so only names in
    // capitals match.
    if (n >= 4 && std::strncmp(candidate, name, n) == 0) return lo;
  }
  raise(kErrExprUnknownFunction);
}

void expr_set_video_mode_query(Engine& engine, VideoModeQuery query) {
  // A null query brings back the default colour mode that ISCOLOR uses.
  engine.expr().video_mode = query;
}

void call_function(ExprContext& cx, int fn, Value* args, int count) {
  // Arguments are checked before the unsupported case, so a merely recognised function still
  // reports wrong arguments first; the result goes into args[0].
  check_arguments(fn, args, count);
  const Builtin call = kBuiltins.call[fn];
  if (call == nullptr) raise(kErrExprUnsupported);
  call(Call{cx, args, count});
}

}  // namespace kly::engine
