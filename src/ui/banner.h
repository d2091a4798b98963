// The start banner in the lower pane: the product name with its version and a two-line notice,
// shown at start-up, at every database prompt and while the move list stands on a header row.
#pragma once

#include "ui/ui_context.h"

namespace kly::ui {

inline constexpr const char* kBannerLines[3] = {
    "KLY Chess Notebook 1.02",
    "Made by the KLY developers,",
    "free to copy and to share.",
};
inline constexpr int kBannerFirstRow = 17;
inline constexpr int kBannerColumn = 51;

// Clears the lower pane and writes the three banner lines at rows 17-19 from column 51 in yellow.
void BANNER(UiContext& ctx);

}  // namespace kly::ui
