// The built-in functions of the expression language: the table of 90 names in ASCII order (a
// function's number is its place), the 25 signature rows they share, the name lookup with the
// four-character prefix rule, and the call. 49 functions compute; the other 41 are recognised and
// refused with 0x4010 once their arguments have passed the masks.
#pragma once

#include <cstdint>

#include "engine/value.h"

namespace kly::engine {

class Engine;
struct ExprContext;

inline constexpr int kFunctionCount = 90;
inline constexpr int kSignatureRowCount = 25;
inline constexpr int kMaxArguments = 4;

// Six bytes: the result type mask, presence bits (two per parameter from the lowest: 1 required,
// 2 may be left out) and one type mask per parameter position, 0 where there is none.
struct SignatureRow {
  uint8_t result;
  uint8_t presence;
  uint8_t params[kMaxArguments];
};

struct FunctionEntry {
  const char* name;
  uint8_t row;
};

const FunctionEntry& function_entry(int fn);
const SignatureRow& signature_row(int row);
// Parameters the function must be given (presence bits 1).
int required_arguments(int fn);

// The number of the function named name (upper case): the exact name, else the first name that
// sorts after it when name has at least 4 characters and begins it (SUBS is SUBSTR). Anything else
// raises 0x400C.
int function_lookup(const char* name);

// Calls function fn on the count resolved values args[0..count) and writes its result into
// args[0] (for a call without arguments, args points at a fresh cell). Arguments are tested from
// the last to the first against the parameter masks; a missing required argument, a fifth one or
// one where the row has no parameter raises 0x4002. New texts come from the context's string
// space; table functions ask the context's current table.
void call_function(ExprContext& cx, int fn, Value* args, int count);

// ISCOLOR asks this for the current video mode (7 is monochrome); by default the display is the
// colour EGA. The front end that owns the screen may install its own query in the engine it uses
// (nullptr: the default again).
using VideoModeQuery = int (*)();
void expr_set_video_mode_query(Engine& engine, VideoModeQuery query);

}  // namespace kly::engine
