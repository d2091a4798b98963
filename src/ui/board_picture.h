// The board picture: 64 squares of 48 x 36 pixels at x 8-391, y 14-301, each painted whole from
// its piece image in the piece's colour over the square's colour, with the file letters above and
// the rank digits to the left. Orientation 0 has rank 8 at the top and file a at the left; 1 turns
// the picture by 180 degrees. The picture is redrawn from the board on demand; nothing is cached.
#pragma once

#include <array>
#include <cstdint>

#include "chess/square_painter.h"
#include "ui/ui_context.h"

namespace kly::ui {

inline constexpr int kSquareWidth = 48;   // pixels (6 bytes of a plane row)
inline constexpr int kSquareHeight = 36;  // pixel rows
inline constexpr int kBoardLeft = 8;
inline constexpr int kBoardTop = 14;

// Top-left pixel of a playing square (mailbox number) in an orientation.
struct SquareOrigin {
  int x, y;
};
SquareOrigin square_origin(int square, int orientation);

// Video memory offset (y * 80 + x / 8) of each mailbox square's top-left, one table per
// orientation; 0 for border cells.
extern const std::array<std::array<uint16_t, 120>, 2> kSquareOffset;
// 1 light, 0 dark, -1 border cell; a8 and h1 are light.
extern const std::array<int8_t, 120> kSquareShade;

// Sets every playing square from the board string (a character that is no piece letter, or a
// missing one, leaves the square empty) and draws the whole board.
void SETBOARD(UiContext& ctx, const char* board_string, int orientation);
// Every playing square from the board, rank 8 to rank 1 and file a to h, then the labels.
void DRAWBOARD(UiContext& ctx, int orientation);
// Paints one square with a piece code (0 empty). Writes every byte of the square, plane by plane,
// without reading video memory; leaves the map mask changed. A code that is no piece paints the
// empty square, and a border cell draws nothing.
void DRAWSQ(UiContext& ctx, int square, uint8_t code, int orientation);
// The letters A-H above the files and the digits 8-1 beside the ranks (turned with the board),
// in the NOTES colour.
void DRAWLABELS(UiContext& ctx, int orientation);

// Shows the squares a move changes with DRAWSQ, in the context's current orientation.
class BoardPainter : public chess::SquarePainter {
 public:
  explicit BoardPainter(UiContext& ctx) : ctx_(ctx) {}
  void draw_square(int square, uint8_t code) override {
    DRAWSQ(ctx_, square, code, ctx_.orientation);
  }

 private:
  UiContext& ctx_;
};

}  // namespace kly::ui
