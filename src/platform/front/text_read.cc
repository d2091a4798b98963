/*
 * Tells a read of typed text from a list's highlight bar: only in graphics mode, and only when the
 * cell at the cursor is inverted and stands alone on its row.
 */
#include "platform/front/text_read.h"

namespace kly::platform {

bool reads_text(const BiosVideo& video) {
  if (video.mode() != kModeGraphics) return false;
  const int row = video.cursor_row();
  const int col = video.cursor_col();
  if (row >= kTextRows || col >= kTextCols) return false;
  if (!video.cell(row, col).inverted) return false;
  const bool left = col > 0 && video.cell(row, col - 1).inverted;
  const bool right = col + 1 < kTextCols && video.cell(row, col + 1).inverted;
  return !left && !right;
}

}  // namespace kly::platform
