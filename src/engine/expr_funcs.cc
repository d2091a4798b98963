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

constexpr uint8_t N = kValueNumeric, D = kValueDate, L = kValueLogical, C = kValueCharacter;
constexpr uint8_t kNDLC = static_cast<uint8_t>(kMaskNDLC);
constexpr uint8_t kAny = static_cast<uint8_t>(kMaskAny);

// Presence bits: parameter i required (1) or optional (2), two bits each from the lowest.
constexpr uint8_t req(int i) { return static_cast<uint8_t>(1 << (2 * i)); }
constexpr uint8_t opt(int i) { return static_cast<uint8_t>(2 << (2 * i)); }

enum Row : uint8_t {
  kRowNofN, kRowNofC, kRowNofAnyC, kRowCofD, kRowCofN, kRowDofC, kRowD, kRowNofD, kRowL,
  kRowAnyOfC, kRowCofC, kRowIif, kRowLofC, kRowCofCN, kRowNofNN, kRowN, kRowNofCC, kRowStr,
  kRowStuff, kRowSubstr, kRowC, kRowLofN, kRowCofOptN, kRowCofAnyC, kRowAny,
};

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
  ABS, ASC, AT, BOF, CDOW, CHR, CMDLEVEL, CMONTH, COL, CTOD, DATE, DAY, DBF, DELETED, DISKSPACE,
  DOW, DTOC, DTOS, EOF_, ERROR, EVAL, EXP, FEOF, FIELD, FILE_, FKLABEL, FKMAX, FOUND, GETENV, IIF,
  INKEY, INT, ISALPHA, ISCOLOR, ISDIGIT, ISLOWER, ISRESIDENT, ISUPPER, KEYEXP, LASTKEY, LEFT, LEN,
  LOG, LOWER, LTRIM, LUPDATE, MAX, MEMORY, MESSAGE, MIN, MOD, MONTH, NDX, OS, PCOL, PROCLEVEL,
  PROCLINE, PROCNAME, PROW, RADIX, RAWKEY, READKEY, RECCOUNT, RECNO, RECSIZE, REPLICATE, RIGHT,
  ROUND, ROW, RTRIM, SCOPE, SPACE, SPAN, SQRT, STR, STUFF, SUBSTR, TIME, TRANSFORM, TRIM, TYPE,
  UPPER, VAL, VERSION, WCOL, WHEIGHT, WINDOW, WROW, WWIDTH, YEAR, kFnCount
};
static_assert(kFnCount == kFunctionCount);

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
  v.type = kValueCharacter;
  v.chars.text = text;
  v.chars.length = static_cast<uint16_t>(length);
}
// A copy of length bytes in the string space.
void set_new_text(StringSpace& space, Value& v, const char* text, long length) {
  set_text(v, space.copy(text, length, false), length);
}

const char* text_of(const Value& v) { return v.chars.text; }
long length_of(const Value& v) { return v.chars.length; }
int first_char(const Value& v) {
  return v.chars.length > 0 ? static_cast<unsigned char>(v.chars.text[0]) : -1;
}
bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

// The integer at the start of a text as atol reads it: white space, a sign, digits. Saturates.
// (64 bits, where long may be only 32.)
int64_t read_long(const char* text, long len) {
  long i = 0;
  while (i < len && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < len && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t n = 0;
  while (i < len && text[i] >= '0' && text[i] <= '9') {
    if (n < 100000000000) n = n * 10 + (text[i] - '0');
    ++i;
  }
  return negative ? -n : n;
}

int32_t clamp_to_int32(int64_t n) {
  if (n > 2147483647) return 2147483647;
  if (n < -2147483647) return -2147483647;
  return static_cast<int32_t>(n);
}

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
  const double p = std::exp(n * std::log(10.0));
  // More decimals than a double holds leave x as it is; fewer than none leave nothing.
  if (!std::isfinite(x) || !std::isfinite(x * p)) return x;
  if (p == 0) return 0;
  if (x >= 0) return std::floor(x * p + 0.5) / p;
  return -std::floor(-x * p + 0.5) / p;
}

void check_arguments(int fn, const Value* args, int count) {
  if (count > kMaxArguments) raise(kErrExprType);
  const SignatureRow& row = kRows[kFunctions[fn].row];
  for (int i = count - 1; i >= 0; --i) {
    if (row.params[i] == 0) raise(kErrExprType);
    require(args[i], row.params[i]);
  }
  if (count < required_arguments(fn)) raise(kErrExprType);
}

}  // namespace

const FunctionEntry& function_entry(int fn) { return kFunctions[fn]; }
const SignatureRow& signature_row(int row) { return kRows[row]; }

int required_arguments(int fn) {
  const uint8_t presence = kRows[kFunctions[fn].row].presence;
  int n = 0;
  for (int i = 0; i < kMaxArguments; ++i) {
    if ((presence >> (2 * i)) & 1) n = i + 1;
  }
  return n;
}

int function_lookup(const char* name) {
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
    if (n >= 4 && std::strncmp(candidate, name, n) == 0) return lo;
  }
  raise(kErrExprUnknownFunction);
}

void expr_set_video_mode_query(Engine& engine, VideoModeQuery query) {
  engine.expr().video_mode = query;
}

void call_function(ExprContext& cx, int fn, Value* args, int count) {
  check_arguments(fn, args, count);
  Value& r = args[0];
  const Value& a = args[0];
  const Value& b = args[count > 1 ? 1 : 0];
  const Value& c3 = args[count > 2 ? 2 : 0];
  DbfTable* table = cx.table;
  StringSpace& space = cx.strings;
  char buffer[32];
  switch (fn) {
    case ABS: set_number(r, std::fabs(a.number)); return;
    case ASC: set_number(r, first_char(a) < 0 ? 0 : first_char(a)); return;
    case AT: {
      require(a, kValueCharacter);
      const long n = length_of(a), h = length_of(b);
      long at = 0;
      if (n == 0) {
        at = h + 1;
      } else {
        for (long i = 0; i + n <= h; ++i) {
          if (std::memcmp(text_of(b) + i, text_of(a), static_cast<size_t>(n)) == 0) {
            at = i + 1;
            break;
          }
        }
      }
      set_number(r, static_cast<double>(at));
      return;
    }
    case CDOW: {
      const char* name = a.date == kBlankDate ? "Unknown" : day_name(date_weekday(a.date));
      set_text(r, name, static_cast<long>(std::strlen(name)));
      return;
    }
    case CHR: {
      const char ch = static_cast<char>(static_cast<unsigned long>(trunc_to_long(a.number)) & 0xFF);
      set_new_text(space, r, &ch, 1);
      return;
    }
    case CMONTH: {
      const char* name = a.date == kBlankDate ? "Unknown" : month_name(date_month(a.date));
      set_text(r, name, static_cast<long>(std::strlen(name)));
      return;
    }
    case CTOD: set_date(r, clamp_to_int32(read_long(text_of(a), length_of(a)))); return;
    case DATE: {
      const std::time_t now = clock_now(cx);
      std::tm t{};
      localtime_r(&now, &t);
      set_date(r, (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday);
      return;
    }
    case DAY: set_number(r, date_day(a.date)); return;
    case DELETED: set_logical(r, table != nullptr && dbf_deleted(*table)); return;
    case DOW: set_number(r, a.date == kBlankDate ? 0 : date_weekday(a.date) + 1); return;
    case DTOC: {
      date_text(a.date, buffer);
      set_new_text(space, r, buffer, 10);
      return;
    }
    case DTOS: {
      const int n = std::snprintf(buffer, sizeof buffer, "%08ld", static_cast<long>(a.date));
      set_new_text(space, r, buffer, n);
      return;
    }
    case EVAL: r = expr_nested_eval(cx, text_of(a), a.chars.length); return;
    case FIELD: {
      const long n = trunc_to_long(a.number);
      if (table == nullptr || n < 1 || n > dbf_field_count(*table)) {
        set_text(r, "", 0);
      } else {
        const FieldDescriptor& d = field_descriptor(table, static_cast<int>(n - 1));
        set_text(r, d.name, static_cast<long>(strnlen(d.name, sizeof d.name)));
      }
      return;
    }
    case GETENV: {
      char name[256];
      const long n = length_of(a);
      const char* value = nullptr;
      if (n < static_cast<long>(sizeof name)) {
        for (long i = 0; i < n; ++i) {
          const char ch = text_of(a)[i];
          name[i] = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
        }
        name[n] = '\0';
        if (std::memchr(name, 0, static_cast<size_t>(n)) == nullptr) value = std::getenv(name);
      }
      if (value == nullptr) value = "";
      set_new_text(space, r, value, static_cast<long>(std::strlen(value)));
      return;
    }
    case IIF: r = a.logical ? b : c3; return;
    case INT: set_number(r, std::trunc(a.number)); return;
    case ISALPHA: {
      const int ch = first_char(a);
      set_logical(r, (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'));
      return;
    }
    case ISCOLOR: {
      const int mode = cx.video_mode != nullptr ? cx.video_mode() : kDefaultVideoMode;
      set_logical(r, mode != 7);
      return;
    }
    case ISDIGIT: set_logical(r, first_char(a) >= '0' && first_char(a) <= '9'); return;
    case ISLOWER: set_logical(r, first_char(a) >= 'a' && first_char(a) <= 'z'); return;
    case ISUPPER: set_logical(r, first_char(a) >= 'A' && first_char(a) <= 'Z'); return;
    case LEFT: {
      const long n = trunc_to_long(b.number);
      set_text(r, text_of(a), n <= 0 ? 0 : n < length_of(a) ? n : length_of(a));
      return;
    }
    case LEN: set_number(r, static_cast<double>(length_of(a))); return;
    case LOWER: upper_or_lower(space, r, false); return;
    case LTRIM: {
      long i = 0;
      while (i < length_of(a) && is_blank_or_tab(text_of(a)[i])) ++i;
      set_text(r, text_of(a) + i, length_of(a) - i);
      return;
    }
    case MAX: set_number(r, b.number > a.number ? b.number : a.number); return;
    case MIN: set_number(r, b.number < a.number ? b.number : a.number); return;
    case MOD:
      if (b.number == 0.0) raise(kErrExprDivideByZero);
      set_number(r, std::fmod(a.number, b.number));
      return;
    case MONTH: set_number(r, date_month(a.date)); return;
    case RECCOUNT: set_number(r, table ? static_cast<double>(dbf_record_count(*table)) : 0); return;
    case RECNO: set_number(r, table ? static_cast<double>(table->current) : 0); return;
    case RECSIZE: set_number(r, table ? static_cast<double>(dbf_record_length(*table)) : 0); return;
    case REPLICATE: {
      const long times = trunc_to_long(b.number);
      const long n = length_of(a);
      if (times < 0) raise(kErrExprStringSpace);
      const long total = times > StringSpace::kSize ? StringSpace::kSize + 1 : n * times;
      const char* in = text_of(a);
      char* out = space.take(n == 0 ? 0 : total);
      for (long i = 0; n > 0 && i < times; ++i) std::memmove(out + i * n, in, static_cast<size_t>(n));
      set_text(r, out, n == 0 ? 0 : total);
      return;
    }
    case RIGHT: {
      long n = trunc_to_long(b.number);
      if (n < 0) n = 0;
      if (n > length_of(a)) n = length_of(a);
      set_text(r, text_of(a) + length_of(a) - n, n);
      return;
    }
    case ROUND: set_number(r, round_to(a.number, b.number)); return;
    case RTRIM:
    case TRIM: {
      long n = length_of(a);
      while (n > 0 && is_blank_or_tab(text_of(a)[n - 1])) --n;
      set_text(r, text_of(a), n);
      return;
    }
    case SPACE: {
      const long n = trunc_to_long(a.number);
      char* out = space.take(n);  // a negative or too large n raises 0x401D
      std::memset(out, ' ', static_cast<size_t>(n));
      set_text(r, out, n);
      return;
    }
    case SPAN: {
      long i = 0;
      while (i < length_of(a) && length_of(b) > 0 &&
             std::memchr(text_of(b), text_of(a)[i], static_cast<size_t>(length_of(b)))) {
        ++i;
      }
      set_number(r, static_cast<double>(i));
      return;
    }
    case STR: {
      long width = count >= 2 ? trunc_to_long(b.number) : 10;
      long decimals = count >= 3 ? trunc_to_long(c3.number) : 0;
      if (width < 0) width = 0;
      if (width > 256 || decimals > 256) raise(kErrExprConversionTooLong);
      const TextRef t =
          value_text(cx.conversion, a, static_cast<int>(width), static_cast<int>(decimals));
      set_new_text(space, r, t.text, t.length);
      return;
    }
    case STUFF: {
      const long len = length_of(a);
      long p = trunc_to_long(b.number);
      long n = trunc_to_long(c3.number);
      if (p < 1) p = 1;
      if (p > len + 1) p = len + 1;
      if (n < 0) n = 0;
      if (n > len - p + 1) n = len - p + 1;
      const Value& insert = args[count > 3 ? 3 : 0];
      const long total = len - n + length_of(insert);
      char* out = space.take(total);
      std::memmove(out, text_of(a), static_cast<size_t>(p - 1));
      std::memmove(out + p - 1, text_of(insert), static_cast<size_t>(length_of(insert)));
      std::memmove(out + p - 1 + length_of(insert), text_of(a) + p - 1 + n,
                   static_cast<size_t>(len - (p - 1) - n));
      set_text(r, out, total);
      return;
    }
    case SUBSTR: {
      const long len = length_of(a);
      const long p = trunc_to_long(b.number);
      if (p < 1) raise(kErrExprSubstrStart);
      if (p > len) {
        set_text(r, text_of(a), 0);
        return;
      }
      long n = len - p + 1;
      if (count >= 3) {
        const long want = trunc_to_long(c3.number);
        if (want < 0) n = 0;
        else if (want < n) n = want;
      }
      set_text(r, text_of(a) + p - 1, n);
      return;
    }
    case TIME: {
      const std::time_t now = clock_now(cx);
      std::tm t{};
      localtime_r(&now, &t);
      const int n = std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", t.tm_hour, t.tm_min,
                                  t.tm_sec);
      set_new_text(space, r, buffer, n);
      return;
    }
    case TYPE: type_letter(cx, r); return;
    case UPPER: upper_or_lower(space, r, true); return;
    case VAL: {
      const char* text = text_of(a);
      const long len = length_of(a);
      long i = 0;
      while (i < len && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
      double x = 0;
      read_decimal(text + i, static_cast<int>(len - i), true, &x);
      set_number(r, x);
      return;
    }
    case YEAR: set_number(r, date_year(a.date)); return;
    default:
      raise(kErrExprUnsupported);
  }
}

}  // namespace kly::engine
