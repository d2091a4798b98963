/*
 * Draws board squares, pieces and labels straight into EGA planar memory. Compile-time tables give
 * each playing square its byte offset for both orientations and its shade. DRAWSQ writes a square
 * plane by plane, selecting each plane with the map mask before its bytes; DRAWBOARD draws all 64
 * squares and then the labels, and SETBOARD loads the board from its string before drawing.
 */
#include "ui/board_picture.h"

#include "chess/board.h"
#include "platform/pc/ega_memory.h"
#include "ui/piece_images.h"
#include "ui/screen.h"

namespace kly::ui {

namespace {

// Row k (0 rank 8 .. 7 rank 1) and column j (0 file a .. 7 file h) of a playing square.
constexpr int row_of(int square) { return square / 10 - 2; }
constexpr int column_of(int square) { return square % 10 - 1; }

// Orientation 1 mirrors both files and ranks, so h1 takes a8's place.
constexpr SquareOrigin origin_of(int square, int orientation) {
  const int k = row_of(square), j = column_of(square);
  if (orientation == 0) return {kBoardLeft + kSquareWidth * j, kBoardTop + kSquareHeight * k};
  return {kBoardLeft + kSquareWidth * (7 - j), kBoardTop + kSquareHeight * (7 - k)};
}

constexpr std::array<std::array<uint16_t, 120>, 2> make_offsets() {
  std::array<std::array<uint16_t, 120>, 2> t{};
  for (int o = 0; o < 2; ++o)
    for (int sq = 0; sq < 120; ++sq) {
      if (!chess::is_playing_square(sq)) continue;
      const SquareOrigin p = origin_of(sq, o);
      // Each byte of a plane holds eight pixels, so a square starts at y * kBytesPerRow + x / 8;
      // squares off the board keep offset 0.
      t[o][sq] = static_cast<uint16_t>(p.y * platform::kBytesPerRow + p.x / 8);
    }
  return t;
}

constexpr std::array<int8_t, 120> make_shades() {
  std::array<int8_t, 120> t{};
  for (int sq = 0; sq < 120; ++sq)
    t[sq] = !chess::is_playing_square(sq) ? int8_t{-1}
                                          : static_cast<int8_t>((row_of(sq) + column_of(sq)) % 2 == 0);
  return t;
}

constexpr int kRowBytes = kSquareWidth / 8;
constexpr char kFileLetters[] = "ABCDEFGH";
constexpr int kLabelRow = 0;
constexpr int kFirstLetterColumn = 3;   // centred over file a's six cells
constexpr int kFirstDigitPixelRow = 25; // centred beside rank 8's 36 rows

}  // namespace

constexpr std::array<std::array<uint16_t, 120>, 2> kSquareOffset = make_offsets();
constexpr std::array<int8_t, 120> kSquareShade = make_shades();

// a8 (21) and h1 (98) are light and b8 (22) dark.
static_assert(kSquareShade[21] == 1 && kSquareShade[98] == 1 && kSquareShade[22] == 0);
// a8 unturned and h1 turned share the top-left offset: pixel row 14, byte 1.
static_assert(kSquareOffset[0][21] == 14 * 80 + 1 && kSquareOffset[1][98] == 14 * 80 + 1);

SquareOrigin square_origin(int square, int orientation) {
  return origin_of(square, orientation != 0 ? 1 : 0);
}

void DRAWSQ(UiContext& ctx, int square, uint8_t code, int orientation) {
  // Squares out of the table or off the board are ignored.
  if (square < 0 || square >= 120 || kSquareShade[square] < 0) return;
  platform::EgaMemory& ega = ctx.pc.ega;
  const uint32_t top = kSquareOffset[orientation != 0 ? 1 : 0][square];
  const uint8_t square_colour =
      kSquareShade[square] ? ctx.settings.light_squares : ctx.settings.dark_squares;
  const int type = code & 7;

  // An empty square, or a code whose type bits are 0 or 7, is filled with the square colour: each
  // plane gets all ones when that colour has its bit.
  if (code == chess::kEmpty || type == 0 || type == 7) {
    for (uint8_t plane = 1; plane <= 8; plane = static_cast<uint8_t>(plane << 1)) {
      ega.set_map_mask(plane);
      const uint8_t fill = (square_colour & plane) ? 0xFF : 0x00;
      for (int y = 0; y < kSquareHeight; ++y)
        for (int b = 0; b < kRowBytes; ++b)
          ega.write(top + static_cast<uint32_t>(y * platform::kBytesPerRow + b), fill);
    }
    return;
  }

  const uint8_t piece_colour =
      (code & chess::kBlack) ? ctx.settings.black_pieces : ctx.settings.white_pieces;
  const PieceImage& image = piece_image(type);
  static constexpr uint8_t kPlaneOrder[4] = {8, 1, 2, 4};
  for (int y = 0; y < kSquareHeight; ++y) {
    const uint32_t row = top + static_cast<uint32_t>(y * platform::kBytesPerRow);
    for (uint8_t plane : kPlaneOrder) {
      ega.set_map_mask(plane);
      // Planes in both colours are solid, planes in neither are empty, and the piece's bitmap
      // picks between them. E.g. square colour 2 with piece colour 1: plane 1 gets the image and
      // plane 2 its inverse, so piece pixels show colour 1 and the rest colour 2.
      const bool in_square = square_colour & plane, in_piece = piece_colour & plane;
      for (int b = 0; b < kRowBytes; ++b) {
        uint8_t v;
        if (in_square && in_piece) v = 0xFF;
        else if (in_square) v = static_cast<uint8_t>(~image[y][b]);
        else if (in_piece) v = image[y][b];
        else v = 0x00;
        ega.write(row + static_cast<uint32_t>(b), v);
      }
    }
  }
}

void DRAWLABELS(UiContext& ctx, int orientation) {
  const uint8_t colour = ctx.settings.notes;
  for (int i = 0; i < 8; ++i) {
    // Letters stand in text row 0, six columns apart; the digits are glyphs at pixel column 0, one
    // square height apart. Orientation 1 reverses both.
    SETCURSOR(ctx.pc, kLabelRow, kFirstLetterColumn + 6 * i);
    PRINTCLR(ctx.pc, colour, "%c", kFileLetters[orientation == 0 ? i : 7 - i]);
  }
  for (int k = 0; k < 8; ++k) {
    const char digit = static_cast<char>(orientation == 0 ? '8' - k : '1' + k);
    PUTGLYPH(ctx.pc, 0, kFirstDigitPixelRow + kSquareHeight * k, static_cast<uint8_t>(digit),
             colour);
  }
}

void DRAWBOARD(UiContext& ctx, int orientation) {
  for (int i = 0; i < 64; ++i) {
    const int sq = chess::square_of_index(i);
    DRAWSQ(ctx, sq, ctx.game.board[sq], orientation);
  }
  DRAWLABELS(ctx, orientation);
}

void SETBOARD(UiContext& ctx, const char* board_string, int orientation) {
  // The board is loaded from the string before drawing, so DRAWBOARD draws the new position.
  chess::board_from_string(ctx.game.board, board_string);
  DRAWBOARD(ctx, orientation);
}

}  // namespace kly::ui
