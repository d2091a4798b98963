// The operator-precedence parser. Operands go onto the value stack; pending operators, open
// groups and function calls onto the operator stack; an entry is applied as soon as the
// precedence of what follows allows. Each operator entry counts the values that belong to it: a
// binary operator is pushed with its left operand (1) and is complete with 2, a prefix operator
// with 0 and complete with 1, a call counts its arguments, the bottom marker of each parse counts
// the values at its top level. Names stay names until an operator, a call or the end uses them.
#include "engine/expr_parse.h"

#include <cassert>
#include <cstring>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/error_codes.h"
#include "engine/expr_codes.h"
#include "engine/expr_context.h"
#include "engine/expr_funcs.h"
#include "engine/expr_number.h"
#include "engine/expr_ops.h"
#include "engine/expr_strings.h"
#include "engine/field_value.h"

namespace kly::engine {

namespace {

constexpr int kValueCells = kExprValueCells;
constexpr int kOperatorEntries = kExprOperatorEntries;
constexpr int kMaxNameChars = 255;

constexpr uint8_t kPrecedenceBits = 0x3F;
constexpr uint8_t kAttrBinary = 0x40;  // usable after an operand (kept, not consulted)
constexpr uint8_t kAttrPrefix = 0x80;  // usable where an operand is expected

// The operator table, searched in this order: the first entry whose text matches is taken, so
// every longer operator stands before its one-character beginning.
enum OperatorNumber : uint8_t {
  kOpHash, kOpDollar, kOpOpen, kOpClose, kOpPower2, kOpTimes, kOpPlus, kOpComma, kOpArrow,
  kOpMinus, kOpAnd, kOpNot, kOpOr, kOpOpenBracket, kOpCloseBracket, kOpDivide, kOpLessEqual,
  kOpNotEqual, kOpLess, kOpExactEqual, kOpEqual, kOpGreaterEqual, kOpGreater, kOpCaret,
  kOpExactNotEqual, kOpBangEqual, kOpBang, kOperatorCount
};
constexpr uint8_t kKindCall = kOperatorCount;  // a function call in progress
constexpr uint8_t kKindBottom = kOperatorCount + 1;
constexpr uint8_t kTopLevel = 0xFF;            // function field of entries outside any call

struct OperatorDef {
  const char* text;
  uint8_t length;
  uint8_t precedence;         // after an operand
  uint8_t prefix_precedence;  // where an operand is expected; 0: refused there
  Operation operation;
  uint8_t compare_mask;
  bool exact;
};

constexpr OperatorDef kOperators[kOperatorCount] = {
    {"#", 1, 30, 0, Operation::kCompare, kLess | kGreater, false},
    {"$", 1, 30, 0, Operation::kContained, 0, false},
    {"(", 1, 5, 5, Operation::kNone, 0, false},
    {")", 1, 5, 0, Operation::kNone, 0, false},
    {"**", 2, 45, 0, Operation::kPower, 0, false},
    {"*", 1, 40, 0, Operation::kMultiply, 0, false},
    {"+", 1, 35, 55, Operation::kAdd, 0, false},
    {",", 1, 10, 0, Operation::kNone, 0, false},
    {"->", 2, 55, 0, Operation::kAlias, 0, false},
    {"-", 1, 35, 55, Operation::kSubtract, 0, false},
    {".AND.", 5, 20, 0, Operation::kAnd, 0, false},
    {".NOT.", 5, 25, 25, Operation::kNot, 0, false},
    {".OR.", 4, 15, 0, Operation::kOr, 0, false},
    {"[", 1, 5, 0, Operation::kNone, 0, false},
    {"]", 1, 5, 0, Operation::kNone, 0, false},
    {"/", 1, 40, 0, Operation::kDivide, 0, false},
    {"<=", 2, 30, 0, Operation::kCompare, kLess | kEqual, false},
    {"<>", 2, 30, 0, Operation::kCompare, kLess | kGreater, false},
    {"<", 1, 30, 0, Operation::kCompare, kLess, false},
    {"==", 2, 30, 0, Operation::kCompare, kEqual, true},
    {"=", 1, 30, 0, Operation::kCompare, kEqual, false},
    {">=", 2, 30, 0, Operation::kCompare, kEqual | kGreater, false},
    {">", 1, 30, 0, Operation::kCompare, kGreater, false},
    {"^", 1, 45, 0, Operation::kPower, 0, false},
    {"!==", 3, 30, 0, Operation::kCompare, kLess | kGreater, true},
    {"!=", 2, 30, 0, Operation::kCompare, kLess | kGreater, false},
    {"!", 1, 25, 25, Operation::kNot, 0, false},
};

using OperatorEntry = ExprOperatorEntry;

// Every step below works on g, the expression context of the engine evaluating: its two stacks and
// the state of the parse in progress.

// Saves the parser state on entry and restores it when the parse leaves, normally or by an error
// unwinding through it (the value stack top is not part of the state).
class SavedState {
 public:
  explicit SavedState(ExprContext& g)
      : g_(g), pos_(g.pos), end_(g.end), op_top_(g.op_top), operand_seen_(g.operand_seen),
        end_wanted_(g.end_wanted), options_(g.options) {}
  ~SavedState() {
    g_.pos = pos_;
    g_.end = end_;
    g_.op_top = op_top_;
    g_.operand_seen = operand_seen_;
    g_.end_wanted = end_wanted_;
    g_.options = options_;
  }
  SavedState(const SavedState&) = delete;
  SavedState& operator=(const SavedState&) = delete;

 private:
  ExprContext& g_;
  const char* pos_;
  const char* end_;
  int op_top_;
  bool operand_seen_;
  bool end_wanted_;
  uint16_t options_;
};

inline char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
inline bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

OperatorEntry& top_entry(ExprContext& g) { return g.ops[g.op_top]; }

void push_entry(ExprContext& g, uint8_t kind, uint8_t precedence, uint8_t count, uint8_t function) {
  if (g.op_top >= kOperatorEntries - 1) raise(kErrExprTooComplex);
  g.ops[++g.op_top] = {kind, precedence, count, function};
}

Value& push_value(ExprContext& g) {
  if (g.value_top >= kValueCells - 1) raise(kErrExprTooComplex);
  Value& v = g.values[++g.value_top];
  v.type = 0;
  return v;
}

void skip_blanks(ExprContext& g) {
  while (g.pos < g.end && (*g.pos == ' ' || *g.pos == '\t')) ++g.pos;
}

// For each character, the first operator of the table that begins with it (kOperatorCount: none).
struct FirstOperators {
  uint8_t index[256];
  constexpr FirstOperators() : index() {
    for (int c = 0; c < 256; ++c) {
      index[c] = kOperatorCount;
      for (int i = kOperatorCount - 1; i >= 0; --i) {
        if (static_cast<unsigned char>(kOperators[i].text[0]) == c) index[c] = static_cast<uint8_t>(i);
      }
    }
  }
};
constexpr FirstOperators kFirstOperator;

// The operator at the current position, or -1.
int find_operator(const ExprContext& g) {
  const char c = upper(*g.pos);
  const long left = g.end - g.pos;
  for (int i = kFirstOperator.index[static_cast<unsigned char>(c)]; i < kOperatorCount; ++i) {
    const OperatorDef& d = kOperators[i];
    if (d.text[0] != c || d.length > left) continue;
    if ((g.options & kParseNoEquals) && (i == kOpEqual || i == kOpExactEqual)) continue;
    int k = 1;
    while (k < d.length && upper(g.pos[k]) == d.text[k]) ++k;
    if (k == d.length) return i;
  }
  return -1;
}

// The number of the first field whose name equals name (upper case) without regard to ASCII case,
// as field_index finds it, with a quick test of the first letter: the key of every index entry
// resolves its names here.
int find_field(const DbfTable* t, const char* name) {
  if (t == nullptr) raise(kErrNoTable);
  for (int i = 0; i < t->field_count; ++i) {
    const char* d = field_descriptor(t, i).name;
    if (upper(d[0]) != name[0]) continue;
    int k = 1;
    while (k < 11 && d[k] != '\0' && upper(d[k]) == name[k]) ++k;
    if ((k == 11 || d[k] == '\0') && name[k] == '\0') return i;
  }
  raise(kErrNoField);
}

// Replaces a name by the value of the current table's field of that name. A character field's
// text is copied straight from the record into the string space (no heap block); other types come
// from the field layer. The name's own text is given back when it is the most recent one.
void resolve(ExprContext& g, Value& v) {
  if (v.type != kValueName) return;
  DbfTable* t = g.table;
  const int field = find_field(t, v.name);  // 0x12C1 without a table, 0x12C2 without the field
  const FieldDescriptor& d = field_descriptor(t, field);
  StringSpace& space = g.strings;
  if (d.type == 'C') {
    if (g.record == nullptr) g.record = dbf_read_record(*t);
    if (space.is_most_recent(v.name)) space.give_back_most_recent();
    const char* text = space.copy(reinterpret_cast<const char*>(g.record) + field_offset(d),
                                  d.width, false);
    v.type = kValueCharacter;
    v.chars.length = d.width;
    v.chars.text = text;
    return;
  }
  const Value& f = field_value(t, field, 0);
  if (space.is_most_recent(v.name)) space.give_back_most_recent();
  v = f;
}

// Applies the top operator entry: a call calls its function on its arguments; an operator works
// on its count values. The result replaces them and counts for the entry below.
void apply_top(ExprContext& g) {
  const OperatorEntry e = g.ops[g.op_top--];
  if (e.kind == kKindCall) {
    Value* args = nullptr;
    if (e.count == 0) {
      args = &push_value(g);
    } else {
      args = &g.values[g.value_top - e.count + 1];
      for (int i = e.count - 1; i >= 0; --i) resolve(g, args[i]);
    }
    call_function(g, e.function, args, e.count);
    g.value_top = static_cast<int>(args - g.values);
    g.operand_seen = true;
  } else {
    const OperatorDef& d = kOperators[e.kind];
    // Names among the entry's values become field values first, whatever the entry is.
    for (int i = 0; i < e.count && g.value_top - i > 0; ++i) resolve(g, g.values[g.value_top - i]);
    if (d.operation == Operation::kNone) raise(kErrExprPunctApplied);
    if (d.operation == Operation::kAlias) raise(kErrExprUnsupported);
    if (e.count < 1 || e.count > 2 || g.value_top - e.count < 0) {
      raise_at(kErrInternal, "expr_parse", __LINE__);
    }
    Value& right = g.values[g.value_top];
    if (e.count == 1) {
      if (d.operation == Operation::kSubtract) apply_negate(right);
      else if (d.operation == Operation::kNot) apply_not(right);
      else if (d.operation != Operation::kAdd) raise_at(kErrInternal, "expr_parse", __LINE__);
    } else {
      apply_binary(g.strings, d.operation, d.compare_mask, d.exact, g.values[g.value_top - 1],
                   right);
      --g.value_top;
    }
  }
  ++top_entry(g).count;
}

// Reads an operand at the current position. Returns false at the end of the expression (when an
// end position was asked for).
bool read_operand(ExprContext& g) {
  if (g.operand_seen) {
    if (g.end_wanted) return false;
    raise(kErrExprTwoOperands);
  }
  Value& v = push_value(g);
  ++top_entry(g).count;
  g.operand_seen = true;
  const char* p = g.pos;
  const long left = g.end - p;
  const char c = *p;
  if (c == '.' && left >= 3 && (upper(p[1]) == 'T' || upper(p[1]) == 'F') && p[2] == '.') {
    v.type = kValueLogical;
    v.logical = upper(p[1]) == 'T' ? 1 : 0;
    g.pos += 3;
    return true;
  }
  if (c == '.' || is_digit(c)) {
    double x = 0;
    const int used = read_decimal(p, static_cast<int>(left), false, &x);
    if (used > 0) {
      g.pos += used;
      // 1.AND.X is the number 1 followed by .AND.
      if (g.pos[-1] == '.' && g.pos < g.end &&
          (upper(*g.pos) == 'A' || upper(*g.pos) == 'O')) {
        --g.pos;
      }
      v.type = kValueNumeric;
      v.number = x;
      return true;
    }
  } else if (is_letter(c) || c == '_') {
    const char* q = p;
    while (q < g.end && is_name_char(*q)) ++q;
    const long n = q - p;
    if (n > kMaxNameChars) raise(kErrExprNameTooLong);
    char* name = g.strings.take(n + 1);
    for (long i = 0; i < n; ++i) name[i] = upper(p[i]);
    name[n] = '\0';
    v.type = kValueName;
    v.name = name;
    g.pos = q;
    return true;
  } else if (c == '"' || c == '\'') {
    const void* close = std::memchr(p + 1, c, static_cast<size_t>(left - 1));
    if (close == nullptr) raise(kErrExprOpenQuote);
    const long n = static_cast<const char*>(close) - (p + 1);
    v.chars.text = g.strings.copy(p + 1, n, true);
    v.chars.length = static_cast<uint16_t>(n);
    v.type = kValueCharacter;
    g.pos = static_cast<const char*>(close) + 1;
    return true;
  }
  if (g.end_wanted) {
    --g.value_top;
    --top_entry(g).count;
    g.operand_seen = false;
    return false;
  }
  raise(kErrExprNoOperand);
}

void close_paren(ExprContext& g) {
  if (!g.operand_seen && top_entry(g).kind != kKindCall) raise(kErrExprEndsEarly);
  while ((top_entry(g).precedence & kPrecedenceBits) > 5) apply_top(g);
  const uint8_t kind = top_entry(g).kind;
  if (kind == kKindBottom) raise(kErrExprUnopenedParen);
  if (kind == kKindCall) {
    apply_top(g);
  } else if (kind == kOpOpen) {
    const uint8_t count = top_entry(g).count;
    --g.op_top;
    top_entry(g).count = static_cast<uint8_t>(top_entry(g).count + count);
  } else {
    raise(kErrExprParenClosesBracket);
  }
  ++g.pos;
  g.operand_seen = true;
}

// "(" after an operand: the operand must be a name, which becomes a function call.
void start_call(ExprContext& g) {
  Value& v = g.values[g.value_top];
  if (v.type != kValueName) raise(kErrExprCallNotName);
  const int fn = function_lookup(v.name);
  StringSpace& space = g.strings;
  if (space.is_most_recent(v.name)) space.give_back_most_recent();
  --top_entry(g).count;
  --g.value_top;
  push_entry(g, kKindCall, 5, 0, static_cast<uint8_t>(fn));
}

Value* parse_range(ExprContext& g, const char* begin, const char* end, const char** end_out,
                   uint16_t options) {
  SavedState saved(g);
  g.pos = begin;
  g.end = end;
  g.end_wanted = end_out != nullptr;
  g.operand_seen = false;
  g.options = options;
  skip_blanks(g);
  push_entry(g, kKindBottom, 0, 0, kTopLevel);
  for (;;) {
    skip_blanks(g);
    if (g.pos >= g.end) break;
    const int op = find_operator(g);
    if (op < 0 || (op == kOpComma && top_entry(g).function == kTopLevel &&
                   !(g.options & kParseCommaList))) {
      if (!read_operand(g)) break;
      continue;
    }
    if (op == kOpClose) {
      close_paren(g);
      continue;
    }
    const OperatorDef& d = kOperators[op];
    g.pos += d.length;
    if (g.op_top >= kOperatorEntries - 1) raise(kErrExprTooComplex);
    if (g.operand_seen) {
      if (op == kOpOpen) {
        start_call(g);
      } else if (op == kOpNot || op == kOpBang) {
        raise(kErrExprMisplacedNot);
      } else {
        while ((top_entry(g).precedence & kPrecedenceBits) >= d.precedence) apply_top(g);
        if (op != kOpComma) {
          --top_entry(g).count;
          push_entry(g, static_cast<uint8_t>(op), d.precedence | kAttrBinary |
                                                   (d.prefix_precedence ? kAttrPrefix : 0),
                     1, top_entry(g).function);
        }
      }
      g.operand_seen = false;
    } else {
      if (d.prefix_precedence == 0) raise(kErrExprMisplacedBinary);
      push_entry(g, static_cast<uint8_t>(op), d.prefix_precedence | kAttrPrefix, 0,
                 top_entry(g).function);
    }
  }
  if (!g.operand_seen && top_entry(g).kind != kKindBottom) raise(kErrExprEndsEarly);
  while (top_entry(g).kind != kKindBottom) {
    const uint8_t kind = top_entry(g).kind;
    if (kind == kOpOpen || kind == kKindCall) raise(kErrExprOpenParen);
    if (kind == kOpOpenBracket) raise(kErrExprOpenBracket);
    apply_top(g);
  }
  Value* result = &g.values[g.value_top];
  if (g.operand_seen && result->type == kValueName) resolve(g, *result);
  if (end_out != nullptr) *end_out = g.pos;
  return result;
}

}  // namespace

const Value* expr_eval(Engine& engine, const char* text, const char** end_out, DbfTable* table) {
  assert(table == nullptr || table->engine == &engine);
  ExprContext& g = engine.expr();
  g.table = table;
  g.record = nullptr;
  g.op_top = -1;
  g.value_top = 0;
  g.strings.clear();
  return parse_range(g, text, text + std::strlen(text), end_out, 0);
}

const Value* expr_parse(Engine& engine, const char* text, const char** end_out, uint16_t options) {
  return parse_range(engine.expr(), text, text + std::strlen(text), end_out, options);
}

Value expr_nested_eval(ExprContext& g, const char* text, int len) {
  struct TopGuard {
    ExprContext& g;
    int saved = g.value_top;
    ~TopGuard() { g.value_top = saved; }
  } guard{g};
  const void* zero = std::memchr(text, 0, static_cast<size_t>(len));
  const char* end = zero ? static_cast<const char*>(zero) : text + len;
  const Value* r = parse_range(g, text, end, nullptr, 0);
  if (r == &g.values[guard.saved]) return Value();  // nothing was pushed: blanks only
  return *r;
}

int expr_value_depth(Engine& engine) { return engine.expr().value_top; }
int expr_operator_depth(Engine& engine) { return engine.expr().op_top + 1; }

}  // namespace kly::engine
