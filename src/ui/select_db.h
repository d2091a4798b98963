// The database prompt: asks for a database name at "Enter Filename : " (the name typed before is
// shown again), opens its four files, and when the moves table is missing asks whether to abort,
// retry or create it. Every engine error while opening ends in "ERRRRRRRRRORRRRRRRRRRRRRRRR" with
// nothing left open.
#pragma once

#include "movedb/database.h"
#include "ui/ui_context.h"

namespace kly::ui {

inline constexpr int kSelectOpen = 1;    // both tables open, header rows in entries 0 and 1
inline constexpr int kSelectEnd = 3;     // Esc at the name prompt
inline constexpr int kSelectError = -1;  // an engine error was shown; nothing is open

inline constexpr int kNameWidth = 48;

// REQUIRES: ctx.game.moves and ctx.game.alternates point to the two arrays.
int SELECTDB(UiContext& ctx, movedb::Database& db);

}  // namespace kly::ui
