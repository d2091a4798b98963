#include "ui/board_pick.h"

#include "chess/board.h"
#include "ui/board_picture.h"

namespace kly::ui {
namespace {

constexpr int kFrameWidth = 2;  // pixels of the mark around a picked square

bool is_movers_piece(const UiContext& ctx, int square) {
  const uint8_t code = ctx.game.board[square];
  return code != chess::kEmpty && code != chess::kBorder && (code & 0x80) == ctx.game.side;
}

// A king put onto its own rook on its rank is castling, not picking the rook.
bool castles_onto(const UiContext& ctx, int from, int to) {
  const auto& b = ctx.game.board;
  return (b[from] & 7) == chess::kKing && chess::rank_of(from) == chess::rank_of(to) &&
         b[to] == (chess::kRook | ctx.game.side);
}

// The frame: every pixel of the square's outer band in the opposite colour, so it shows on any
// square and piece colours.
void draw_frame(UiContext& ctx, int square) {
  const SquareOrigin o = square_origin(square, ctx.orientation);
  platform::EgaMemory& ega = ctx.pc.ega;
  for (int y = 0; y < kSquareHeight; ++y) {
    for (int x = 0; x < kSquareWidth; ++x) {
      const bool band = x < kFrameWidth || y < kFrameWidth || x >= kSquareWidth - kFrameWidth ||
                        y >= kSquareHeight - kFrameWidth;
      if (band) ega.set_pixel(o.x + x, o.y + y, ega.pixel(o.x + x, o.y + y) ^ 15);
    }
  }
}

}  // namespace

int square_at(int x, int y, int orientation) {
  if (x < kBoardLeft || y < kBoardTop) return 0;
  int j = (x - kBoardLeft) / kSquareWidth;
  int k = (y - kBoardTop) / kSquareHeight;
  if (j > 7 || k > 7) return 0;
  if (orientation != 0) {
    j = 7 - j;
    k = 7 - k;
  }
  return 21 + 10 * k + j;
}

platform::ScreenPoint square_centre(int square, int orientation) {
  const SquareOrigin o = square_origin(square, orientation);
  return {o.x + kSquareWidth / 2, o.y + kSquareHeight / 2};
}

int shown_orientation(const platform::Pc& pc) {
  return pc.video.cell(0, 3).ch == 'H' ? 1 : 0;
}

std::optional<platform::ScreenPoint> locate_square(const platform::Pc& pc,
                                                   const std::string& name) {
  if (name.size() != 2 || name[0] < 'a' || name[0] > 'h' || name[1] < '1' || name[1] > '8') {
    return std::nullopt;
  }
  return square_centre(chess::square_of(name[0] - 'a' + 1, name[1] - '0'), shown_orientation(pc));
}

void BoardPick::pick(UiContext& ctx, int square) {
  drop(ctx);
  picked_ = square;
  draw_frame(ctx, square);
}

void BoardPick::drop(UiContext& ctx) {
  if (picked_ != 0) DRAWSQ(ctx, picked_, ctx.game.board[picked_], ctx.orientation);
  picked_ = 0;
  held_ = false;
  pressed_again_ = false;
}

std::optional<SquarePair> BoardPick::event(UiContext& ctx, const platform::MouseEvent& ev) {
  const int square = square_at(ev.x, ev.y, ctx.orientation);
  if (ev.button != 1) {
    if (ev.kind == platform::MouseEvent::Kind::kPress) drop(ctx);
    return std::nullopt;
  }
  if (ev.kind == platform::MouseEvent::Kind::kPress) {
    if (square == 0) {
      drop(ctx);
    } else if (picked_ == 0 || (square != picked_ && is_movers_piece(ctx, square) &&
                                !castles_onto(ctx, picked_, square))) {
      if (is_movers_piece(ctx, square)) {
        pick(ctx, square);
        held_ = true;
      }
    } else if (square == picked_) {
      held_ = true;
      pressed_again_ = true;
    } else {
      const SquarePair move{picked_, square};
      drop(ctx);
      return move;
    }
    return std::nullopt;
  }
  // A release.
  if (!held_ || picked_ == 0) return std::nullopt;
  held_ = false;
  if (square != 0 && square != picked_) {
    const SquarePair move{picked_, square};
    drop(ctx);
    return move;
  }
  if (square == picked_ && pressed_again_) drop(ctx);
  pressed_again_ = false;
  return std::nullopt;
}

}  // namespace kly::ui
