/*
 * Turns mouse events on the board into a move's two squares, and maps between screen pixels and
 * mailbox squares. BoardPick keeps its state across events: the picked square, whether the button
 * is held since the press that picked it, and whether that press repeated the pick. Picking draws
 * a frame over the square in a colour pick_frame_colour chooses against both square colours, and
 * drop erases it by drawing the square again with DRAWSQ. shown_orientation and locate_square read
 * the board's orientation back from the file letters in text memory.
 */
#include "ui/board_pick.h"

#include <algorithm>

#include "chess/board.h"
#include "ui/board_picture.h"

namespace kly::ui {
namespace {

// How far apart two palette colours look: the differences of red, green and blue weighted as
// the eye weighs them.
int colour_distance(uint8_t a, uint8_t b) {
  const platform::Rgb& p = platform::kEgaPalette[a & 15];
  const platform::Rgb& q = platform::kEgaPalette[b & 15];
  const int dr = p.r - q.r, dg = p.g - q.g, db = p.b - q.b;
  // Green differences weigh most and blue least; a larger sum means the two colours look farther
  // apart.
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

bool is_movers_piece(const UiContext& ctx, int square) {
  const uint8_t code = ctx.game.board[square];
  // Empty and border codes are never a piece; a piece counts only when its colour bit matches the
  // side to move.
  return code != chess::kEmpty && code != chess::kBorder && (code & 0x80) == ctx.game.side;
}

// A king put onto its own rook on its rank is castling, not picking the rook.
bool castles_onto(const UiContext& ctx, int from, int to) {
  // Only a king moving along its rank onto the mover's own rook; any other move onto an own piece
  // picks that piece instead.
  const auto& b = ctx.game.board;
  return (b[from] & 7) == chess::kKing && chess::rank_of(from) == chess::rank_of(to) &&
         b[to] == (chess::kRook | ctx.game.side);
}

// The frame: the square's outer band in the frame colour.
void draw_frame(UiContext& ctx, int square) {
  const SquareOrigin o = square_origin(square, ctx.orientation);
  platform::EgaMemory& ega = ctx.pc.ega;
  const uint8_t colour = pick_frame_colour(ctx.settings);
  // Only pixels within kPickFrameWidth of an edge are painted; the square's picture stays inside.
  for (int y = 0; y < kSquareHeight; ++y) {
    for (int x = 0; x < kSquareWidth; ++x) {
      const bool band = x < kPickFrameWidth || y < kPickFrameWidth ||
                        x >= kSquareWidth - kPickFrameWidth || y >= kSquareHeight - kPickFrameWidth;
      if (band) ega.set_pixel(o.x + x, o.y + y, colour);
    }
  }
}

}  // namespace

void frame_square(UiContext& ctx, int square) { draw_frame(ctx, square); }

uint8_t pick_frame_colour(const DisplaySettings& settings) {
  // Yellow, light red, light cyan, light green, light magenta, white, light blue, then the rest.
  static constexpr uint8_t kOrder[16] = {14, 12, 11, 10, 13, 15, 9, 0, 4, 2, 1, 3, 5, 6, 7, 8};
  uint8_t best = kOrder[0];
  int best_distance = -1;
  for (uint8_t c : kOrder) {
    // Each colour is judged by its distance to the nearer square colour; the strict > keeps the
    // earlier colour of kOrder on a tie, and the -1 start ensures the first is taken.
    const int d = std::min(colour_distance(c, settings.light_squares),
                           colour_distance(c, settings.dark_squares));
    if (d > best_distance) {
      best = c;
      best_distance = d;
    }
  }
  return best;
}

int square_at(int x, int y, int orientation) {
  // Pixels above or left of the board are refused before the division, which truncates toward zero
  // and would put them in row or column 0.
  if (x < kBoardLeft || y < kBoardTop) return 0;
  int j = (x - kBoardLeft) / kSquareWidth;
  int k = (y - kBoardTop) / kSquareHeight;
  if (j > 7 || k > 7) return 0;
  if (orientation != 0) {
    j = 7 - j;
    k = 7 - k;
  }
  // The top-left square is 21 in orientation 0 and 98 in orientation 1.
  return 21 + 10 * k + j;
}

platform::ScreenPoint square_centre(int square, int orientation) {
  const SquareOrigin o = square_origin(square, orientation);
  return {o.x + kSquareWidth / 2, o.y + kSquareHeight / 2};
}

int shown_orientation(const platform::Pc& pc) {
  // Text column 3 of row 0 holds the first file letter DRAWLABELS writes, which is 'H' only when
  // the board is turned.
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
  // Dropping first erases the frame of any earlier pick.
  drop(ctx);
  picked_ = square;
  draw_frame(ctx, square);
}

void BoardPick::drop(UiContext& ctx) {
  // Drawing the square from the board's code covers the frame.
  if (picked_ != 0) DRAWSQ(ctx, picked_, ctx.game.board[picked_], ctx.orientation);
  picked_ = 0;
  held_ = false;
  pressed_again_ = false;
}

std::optional<SquarePair> BoardPick::event(UiContext& ctx, const platform::MouseEvent& ev) {
  const int square = square_at(ev.x, ev.y, ctx.orientation);
  // Presses of any other button put the piece back; their releases do nothing.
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
      // Any other square completes a click-then-click move, castling onto the own rook included.
      const SquarePair move{picked_, square};
      drop(ctx);
      return move;
    }
    return std::nullopt;
  }
  // A release.
  if (!held_ || picked_ == 0) return std::nullopt;
  held_ = false;
  // A release on another square completes a drag.
  if (square != 0 && square != picked_) {
    const SquarePair move{picked_, square};
    drop(ctx);
    return move;
  }
  // Only a release ending a second press on the picked square puts the piece back; a release off
  // the board keeps it picked.
  if (square == picked_ && pressed_again_) drop(ctx);
  pressed_again_ = false;
  return std::nullopt;
}

}  // namespace kly::ui
