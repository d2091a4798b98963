// The box-drawing characters, made by one rule from where their lines run. Each character has
// four arms (up, down, left, right), each none, single or double. A single line is the stem of a
// letter: columns 3-4 upright, row 6 across. A double line is two such lines with a gap between:
// columns 1-2 and 5-6 (gap 3-4) upright, rows 5 and 7 (gap 6) across. Every arm reaches its edge
// of the cell, so neighbouring cells join; at the centre:
//   - an arm whose opposite arm exists too runs straight through the cell;
//   - a double arm's two lines reach the far line of a double line across it (and the gap between
//     its lines stays open up to the centre), or the single line across it;
//   - a single arm stops at the near line of a double line that runs on across the cell, and
//     reaches its far line where that double line turns (a corner or a T).
// So the double lines of a corner nest (the outer line turns outside the inner one), a single line
// meets a double one without crossing its gap, and two lines that cross run through each other.
#include <array>

#include "platform/pc/font_design.h"

namespace kly::platform::font {
namespace {

constexpr int kNone = 0, kSingle = 1, kDouble = 2;

struct Box {
  uint8_t code;
  int up, down, left, right;
};

// clang-format off
constexpr Box kBoxes[] = {
    {179, 1, 1, 0, 0}, {180, 1, 1, 1, 0}, {181, 1, 1, 2, 0}, {182, 2, 2, 1, 0},
    {183, 0, 2, 1, 0}, {184, 0, 1, 2, 0}, {185, 2, 2, 2, 0}, {186, 2, 2, 0, 0},
    {187, 0, 2, 2, 0}, {188, 2, 0, 2, 0}, {189, 2, 0, 1, 0}, {190, 1, 0, 2, 0},
    {191, 0, 1, 1, 0}, {192, 1, 0, 0, 1}, {193, 1, 0, 1, 1}, {194, 0, 1, 1, 1},
    {195, 1, 1, 0, 1}, {196, 0, 0, 1, 1}, {197, 1, 1, 1, 1}, {198, 1, 1, 0, 2},
    {199, 2, 2, 0, 1}, {200, 2, 0, 0, 2}, {201, 0, 2, 0, 2}, {202, 2, 0, 2, 2},
    {203, 0, 2, 2, 2}, {204, 2, 2, 0, 2}, {205, 0, 0, 2, 2}, {206, 2, 2, 2, 2},
    {207, 1, 0, 2, 2}, {208, 2, 0, 1, 1}, {209, 0, 1, 2, 2}, {210, 0, 2, 1, 1},
    {211, 2, 0, 0, 1}, {212, 1, 0, 0, 2}, {213, 0, 1, 0, 2}, {214, 0, 2, 0, 1},
    {215, 2, 2, 1, 1}, {216, 1, 1, 2, 2}, {217, 1, 0, 1, 0}, {218, 0, 1, 0, 1},
};
// clang-format on

class Cell {
 public:
  void fill(int row0, int row1, int col0, int col1, bool on) {
    for (int r = row0; r <= row1; ++r) {
      for (int c = col0; c <= col1; ++c) {
        const auto bit = static_cast<uint8_t>(0x80 >> c);
        auto& b = glyph_[static_cast<size_t>(r)];
        b = static_cast<uint8_t>(on ? b | bit : b & ~bit);
      }
    }
  }
  const Glyph& glyph() const { return glyph_; }

 private:
  Glyph glyph_{};
};

constexpr int kLastRow = kFontBytesPerChar - 1, kLastCol = 7;
constexpr int kRow = 6, kTopRow = 5, kBottomRow = 7;  // single line; double lines
constexpr int kCol = 3, kLeftCol = 1, kRightCol = 5;  // first columns of the same, 2 wide

Glyph draw(const Box& b) {
  Cell cell;
  const int across = b.left > b.right ? b.left : b.right;  // the kind of line across
  const int upright = b.up > b.down ? b.up : b.down;       // the kind of line up and down
  const bool through_across = b.left != kNone && b.right != kNone;
  const bool through_upright = b.up != kNone && b.down != kNone;

  // Double arms: the band of both lines, from the edge to where it meets the line across it.
  if (b.right == kDouble)
    cell.fill(kTopRow, kBottomRow,
              through_across       ? 0
              : upright == kDouble ? kLeftCol
                                   : kCol,
              kLastCol, true);
  if (b.left == kDouble)
    cell.fill(kTopRow, kBottomRow, 0,
              through_across       ? kLastCol
              : upright == kDouble ? kRightCol + 1
                                   : kCol + 1,
              true);
  if (b.up == kDouble)
    cell.fill(0,
              through_upright     ? kLastRow
              : across == kDouble ? kBottomRow
                                  : kRow,
              kLeftCol, kRightCol + 1, true);
  if (b.down == kDouble)
    cell.fill(through_upright     ? 0
              : across == kDouble ? kTopRow
                                  : kRow,
              kLastRow, kLeftCol, kRightCol + 1, true);
  // Their gaps, open from the edge to the centre.
  if (b.right == kDouble) cell.fill(kRow, kRow, kCol, kLastCol, false);
  if (b.left == kDouble) cell.fill(kRow, kRow, 0, kCol + 1, false);
  if (b.up == kDouble) cell.fill(0, kRow, kCol, kCol + 1, false);
  if (b.down == kDouble) cell.fill(kRow, kLastRow, kCol, kCol + 1, false);

  // Single arms, over the gaps they cross.
  const auto across_to = [&](bool to_right) {  // how far a single arm across reaches
    if (through_across) return to_right ? kLastCol : 0;
    if (upright != kDouble) return to_right ? kCol + 1 : kCol;
    if (through_upright) return to_right ? kLeftCol + 1 : kRightCol;
    return to_right ? kRightCol + 1 : kLeftCol;
  };
  const auto upright_to = [&](bool downwards) {
    if (through_upright) return downwards ? kLastRow : 0;
    if (across != kDouble) return kRow;
    if (through_across) return downwards ? kTopRow : kBottomRow;
    return downwards ? kBottomRow : kTopRow;
  };
  if (b.right == kSingle) cell.fill(kRow, kRow, across_to(false), kLastCol, true);
  if (b.left == kSingle) cell.fill(kRow, kRow, 0, across_to(true), true);
  if (b.up == kSingle) cell.fill(0, upright_to(true), kCol, kCol + 1, true);
  if (b.down == kSingle) cell.fill(upright_to(false), kLastRow, kCol, kCol + 1, true);
  return cell.glyph();
}

}  // namespace

std::array<MadeGlyph, 42> box_glyphs() {
  std::array<MadeGlyph, 42> out{};
  size_t n = 0;
  for (const Box& b : kBoxes) out[n++] = {b.code, draw(b)};
  Cell left, right;  // 221 and 222: the left and the right half of the cell
  left.fill(0, kLastRow, 0, 3, true);
  right.fill(0, kLastRow, 4, kLastCol, true);
  out[n++] = {221, left.glyph()};
  out[n++] = {222, right.glyph()};
  return out;
}

}  // namespace kly::platform::font
