/*
 * Fills the move-text buffers, cutting each text to kMoveTextMax characters and always terminating
 * it.
 */
#include "notation/workspace.h"

#include <cstring>

namespace kly::notation {

void copy_text(char* dst, const char* text) {
  // A null text is copied as the empty text.
  size_t n = text ? std::strlen(text) : 0;
  if (n > kMoveTextMax) n = kMoveTextMax;
  if (n > 0) std::memcpy(dst, text, n);
  dst[n] = '\0';
}

void set_texts(Workspace& ws, const char* text) {
  copy_text(ws.typed, text);
  copy_text(ws.move, text);
}

void PADTEXT(Workspace& ws) {
  size_t n = std::strlen(ws.move);
  for (; n < kMoveTextMax; ++n) ws.move[n] = ' ';
  ws.move[kMoveTextMax] = '\0';
}

}  // namespace kly::notation
