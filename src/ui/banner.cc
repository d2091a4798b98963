/*
 * Clears the lower pane and writes the three banner lines, one per row, in the banner colour.
 */
#include "ui/banner.h"

#include "ui/screen.h"

namespace kly::ui {

void BANNER(UiContext& ctx) {
  CLRLOWER(ctx.pc);
  for (int i = 0; i < 3; ++i) {
    SETCURSOR(ctx.pc, kBannerFirstRow + i, kBannerColumn);
    PRINTCLR(ctx.pc, kColourBanner, "%s", kBannerLines[i]);
  }
}

}  // namespace kly::ui
