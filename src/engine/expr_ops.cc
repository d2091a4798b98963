// Operators on value cells.
#include "engine/expr_ops.h"

#include <cmath>
#include <cstring>

#include "engine/error.h"
#include "engine/expr_codes.h"
#include "engine/expr_dates.h"
#include "engine/expr_strings.h"

namespace kly::engine {

namespace {

// Logical values pass this mask and are refused afterwards by the default case of compare_values,
// which raises its own logical-compare error.
constexpr uint16_t kMaskComparable = kMaskNDLC;
constexpr uint16_t kMaskAddable = kValueCharacter | kValueDate | kValueNumeric;
constexpr double kMaxDayShift = 1e8;  // beyond any span of years 1 to 9999

// Values with the same binary exponent count as equal when their mantissas differ by less than
// 1e-14. For example, 0.1+0.2 and 0.3 both have exponent -1 and mantissas about 0.6, so the result
// is kEqual. Values with different exponents fall back to exact ordering, so two values either
// side of a power of two are never treated as equal.
uint8_t compare_numbers(double a, double b) {
  int ea = 0, eb = 0;
  const double ma = std::frexp(a, &ea);
  const double mb = std::frexp(b, &eb);
  if (ea == eb) {
    const double diff = ma - mb;
    if (std::fabs(diff) < 1e-14) return kEqual;
    return diff < 0 ? kLess : kGreater;
  }
  if (a < b) return kLess;
  if (a > b) return kGreater;
  return kEqual;
}

// Unless exact, the left length is cut to the right length, so "ABCD" = "AB" is equal but "AB" =
// "ABCD" gives kLess. An empty right text makes every left text equal.
uint8_t compare_texts(const Value& left, const Value& right, bool exact) {
  size_t llen = left.chars.length;
  const size_t rlen = right.chars.length;
  if (!exact && llen > rlen) llen = rlen;
  const size_t n = llen < rlen ? llen : rlen;
  const int c = n == 0 ? 0 : std::memcmp(left.chars.text, right.chars.text, n);
  if (c != 0) return c < 0 ? kLess : kGreater;
  if (llen == rlen) return kEqual;
  return llen < rlen ? kLess : kGreater;
}

// A date moved by a number of days; the blank date stays blank.
int32_t shift_date(int32_t date, double days) {
  if (date == kBlankDate) return kBlankDate;
  // The negated test also sends a NaN day count to the error.
  if (!(std::fabs(days) < kMaxDayShift)) raise(kErrExprDateArith);
  int32_t out = 0;
  // The cast truncates toward zero, so 1.9 days shifts by one day.
  if (!days_to_date(date_to_days(date) + static_cast<int64_t>(days), &out)) {
    raise(kErrExprDateArith);
  }
  return out;
}

// Joins two texts. When the left text is the most recent one of the string space it is given back
// first, so the result is built where it stood; when the right text follows the left one directly
// in the space, the result is built over both where they stand. Otherwise it is a new text. With
// move_blanks ("-") the left text's trailing blanks go after the right text.
void join(StringSpace& space, Value& left, const Value& right, bool move_blanks) {
  const long llen = left.chars.length;
  const long rlen = right.chars.length;
  char* out = nullptr;
  // After the left text is given back, take reuses its place, so the left bytes are already where
  // they belong and only the right text needs copying.
  if (space.is_most_recent(left.chars.text)) {
    space.give_back_most_recent();
    out = space.take(llen + rlen);  // begins where the left text begins
  } else if (rlen > 0 && space.contains(left.chars.text) && space.contains(right.chars.text) &&
             right.chars.text == left.chars.text + llen) {
    // No new bytes are taken here. If the right text was the most recent allocation, merging keeps
    // the space's bookkeeping on the combined text.
    out = const_cast<char*>(left.chars.text);  // the space's own bytes, both operands used up
    if (space.is_most_recent(right.chars.text)) space.merge_most_recent(out);
  } else {
    out = space.take(llen + rlen);
    if (llen > 0) std::memmove(out, left.chars.text, static_cast<size_t>(llen));
  }
  long kept = llen;
  if (move_blanks) {
    while (kept > 0 && out[kept - 1] == ' ') --kept;
  }
  // The copy is skipped when the right text already sits after the kept part, as in the adjacent
  // case without moved blanks. memmove is used because the two regions may overlap.
  if (rlen > 0 && out + kept != right.chars.text) {
    std::memmove(out + kept, right.chars.text, static_cast<size_t>(rlen));
  }
  // For example, "AB  " - "CD" keeps 2 characters, moves CD to position 2 and writes two blanks
  // after it, giving "ABCD  ".
  if (kept < llen) std::memset(out + kept + rlen, ' ', static_cast<size_t>(llen - kept));
  left.chars.text = out;
  left.chars.length = static_cast<uint16_t>(llen + rlen);
}

void add_or_subtract(StringSpace& space, Value& left, const Value& right, bool subtract) {
  // The right operand decides the kind of operation: a character right text demands a character
  // left text and joins them.
  require(right, kMaskAddable);
  if (right.type == kValueCharacter) {
    require(left, kValueCharacter);
    join(space, left, right, subtract);
    return;
  }
  require(left, kValueNumeric | kValueDate);
  if (left.type == kValueNumeric && right.type == kValueNumeric) {
    set_number(left, subtract ? left.number - right.number : left.number + right.number);
  } else if (left.type == kValueDate && right.type == kValueDate) {
    // date + date is refused. date - date gives a day count, which is 0 when either date is blank.
    if (!subtract) raise(kErrExprDateArith);
    if (left.date == kBlankDate || right.date == kBlankDate) {
      set_number(left, 0);
    } else {
      set_number(left, static_cast<double>(date_to_days(left.date) - date_to_days(right.date)));
    }
  } else if (left.type == kValueDate) {
    // date ± number and number + date shift the date. number - date is refused below.
    set_date(left, shift_date(left.date, subtract ? -right.number : right.number));
  } else {
    if (subtract) raise(kErrExprDateArith);  // numeric minus date
    set_date(left, shift_date(right.date, left.number));
  }
}

bool contained(const Value& left, const Value& right) {
  const size_t n = left.chars.length;
  const size_t h = right.chars.length;
  // An empty left text is contained in every text, including an empty one. Otherwise every start
  // position is tried in turn.
  if (n == 0) return true;
  for (size_t i = 0; i + n <= h; ++i) {
    if (std::memcmp(right.chars.text + i, left.chars.text, n) == 0) return true;
  }
  return false;
}

}  // namespace

void require(const Value& v, uint16_t mask) {
  if (!passes(v, mask)) raise(kErrExprType);
}

uint8_t compare_values(const Value& left, const Value& right, bool exact) {
  // The right operand is checked against the mask first; any type mismatch then raises the type
  // error.
  require(right, kMaskComparable);
  if (left.type != right.type) raise(kErrExprType);
  switch (right.type) {
    case kValueNumeric:
      return compare_numbers(left.number, right.number);
    case kValueDate:
      if (left.date == kBlankDate || right.date == kBlankDate) {
        // A pair of blank dates gives 7, which makes every comparison operator true, "#" included.
        // A single blank gives 0, which makes every operator false.
        return left.date == right.date ? kBothBlank : kOneBlank;
      }
      return left.date < right.date ? kLess : left.date > right.date ? kGreater : kEqual;
    case kValueCharacter:
      return compare_texts(left, right, exact);
    default:
      raise(kErrExprLogicalCompare);
  }
}

void apply_binary(StringSpace& space, Operation op, uint8_t compare_mask, bool exact, Value& left,
                  const Value& right) {
  switch (op) {
    case Operation::kCompare:
      // The operator's mask selects which outcomes count as true. For example, "<=" has mask
      // kLess|kEqual.
      set_logical(left, (compare_values(left, right, exact) & compare_mask) != 0);
      return;
    case Operation::kContained:
      require(left, kValueCharacter);
      require(right, kValueCharacter);
      set_logical(left, contained(left, right));
      return;
    case Operation::kAdd:
    case Operation::kSubtract:
      add_or_subtract(space, left, right, op == Operation::kSubtract);
      return;
    case Operation::kMultiply:
    case Operation::kDivide:
    case Operation::kPower:
      require(left, kValueNumeric);
      require(right, kValueNumeric);
      if (op == Operation::kMultiply) {
        left.number *= right.number;
      } else if (op == Operation::kDivide) {
        if (right.number == 0.0) raise(kErrExprDivideByZero);
        left.number /= right.number;
      } else {
        // A zero exponent gives 1 for any base, without calling pow.
        left.number = right.number == 0.0 ? 1.0 : std::pow(left.number, right.number);
      }
      return;
    case Operation::kAnd:
    case Operation::kOr:
      require(left, kValueLogical);
      require(right, kValueLogical);
      set_logical(left, op == Operation::kAnd ? (left.logical && right.logical)
                                              : (left.logical || right.logical));
      return;
    case Operation::kAlias:
      raise(kErrExprUnsupported);
    // Punctuation and prefix-only operations fall out of the switch into the punctuation error
    // below.
    case Operation::kNone:
    case Operation::kNot:
      break;
  }
  raise(kErrExprPunctApplied);
}

void apply_negate(Value& v) {
  require(v, kValueNumeric);
  v.number = -v.number;
}

void apply_not(Value& v) {
  require(v, kValueLogical);
  // Any nonzero logical counts as true. The result is always stored as 0 or 1.
  v.logical = v.logical ? 0 : 1;
}

}  // namespace kly::engine
