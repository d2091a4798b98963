// The six piece images the board is painted with: one-bit pictures of 48 x 36 pixels, shared by
// both colours, 36 rows top to bottom of 6 bytes, the first byte leftmost and bit 7 the leftmost
// pixel of its byte. A 1 is painted in the piece's colour, a 0 in the square's. They are flat
// silhouettes cut into bands by gaps of a pixel row or two, with small holes the square shows through.
#pragma once

#include <array>
#include <cstdint>

namespace kly::ui {

inline constexpr int kPieceWidth = 48;
inline constexpr int kPieceHeight = 36;
inline constexpr int kPieceRowBytes = kPieceWidth / 8;

using PieceImage = std::array<std::array<uint8_t, kPieceRowBytes>, kPieceHeight>;

// The image of a piece type: 1 pawn, 2 bishop, 3 knight, 4 rook, 5 queen, 6 king.
// REQUIRES: 1 <= type <= 6.
const PieceImage& piece_image(int type);

}  // namespace kly::ui
