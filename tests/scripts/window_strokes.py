#!/usr/bin/env python3
"""Checks that the window draws every copy of a glyph with the same stroke widths: for each
character that stands in several text cells of the screen (read from kly-play's text grid of the
same moment) at places that fall on different fractions of a window pixel, each pixel row of the
glyph is measured in the window (along the window row through its middle, the sum of the pixels'
brightness in units of the glyph's own colour: the width of its strokes in window pixels), and
the copies must agree within 0.45 window pixels on every row. Nearest-neighbour scaling by
a fraction draws a one-pixel stroke one or two window pixels wide depending on where it falls.
Only copies with blank cells all around count (type a few letters with blanks between them at a
prompt to have some; dashes around count as blank: they keep clear of a cell's edges).

usage: window_strokes.py WINDOW.xwd SCREEN.png SCREEN.txt
Exit 0 when the copies agree, 1 when not (or too few copies to compare), 2 on unreadable files."""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_compare import read_png, read_xwd  # noqa: E402

TOLERANCE = 0.45  # window pixels a stroke may differ by between two copies of a glyph


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    try:
        ww, wh, window_pixel = read_xwd(sys.argv[1])
        pw, ph, pic = read_png(sys.argv[2])
        grid = open(sys.argv[3], encoding="utf-8").read().split("\n")
    except (OSError, ValueError, struct.error, zlib.error, TypeError, UnicodeError) as e:
        print("window_strokes: cannot read the inputs: %s" % e)
        return 2
    scale = min(ww / 640.0, wh / 480.0)
    vw, vh = 640 * scale, 480 * scale
    ox, oy = (ww - vw) / 2, (wh - vh) / 2
    sx, sy = vw / pw, vh / ph

    def widths(row, col):
        """The stroke width of each of the glyph's 14 pixel rows, in window pixels."""
        colours = {pic[row * 14 + y][col * 8 + x] for y in range(14) for x in range(8)}
        fg = max(colours, key=sum)
        if sum(fg) == 0:
            return None
        x0, x1 = int(ox + col * 8 * sx) - 1, int(ox + (col + 1) * 8 * sx) + 2
        out = []
        for r in range(14):
            y = int(oy + (row * 14 + r + 0.5) * sy)
            total = sum(sum(window_pixel(x, y)) for x in range(max(x0, 0), min(x1, ww)))
            out.append(total / float(sum(fg)))
        return out

    # Letters and digits standing alone (the eight cells around them blank, or dashes, which keep
    # clear of a cell's edges), so no other glyph reaches into the window pixels measured.
    def blank(row, col):
        return not (0 <= row < 25 and 0 <= col < 80) or col >= len(grid[row]) or grid[row][col] in " -"

    copies = {}
    for row, line in enumerate(grid[:25]):
        for col, ch in enumerate(line[:80]):
            alone = all(blank(row + dy, col + dx) for dy in (-1, 0, 1) for dx in (-1, 0, 1)
                        if dy or dx)
            if ch.isalnum() and alone:
                copies.setdefault(ch, []).append((row, col))
    worst, compared, worst_at = -1.0, 0, None
    for ch, cells in sorted(copies.items()):
        phases = {}
        for row, col in cells:
            phase = round((ox + col * 8 * sx) % 1.0, 2)
            phases.setdefault(phase, (row, col))
        measured = [(widths(r, c), (r, c)) for r, c in phases.values()]
        measured = [(w, at) for w, at in measured if w]
        for i, (a, at_a) in enumerate(measured):
            for b, at_b in measured[i + 1:]:
                compared += 1
                for r in range(14):
                    if abs(a[r] - b[r]) > worst:
                        worst = abs(a[r] - b[r])
                        worst_at = (ch, r, a[r], at_a, b[r], at_b)
    if compared == 0:
        print("window_strokes: no glyph stands alone at two places of different phase")
        return 1
    ch, r, wa, at_a, wb, at_b = worst_at
    print("window_strokes: %d pairs of glyph copies compared at %dx%d; largest difference %.2f "
          "window pixels ('%s' row %d: %.2f at cell %s, %.2f at cell %s)"
          % (compared, ww, wh, worst, ch, r, wa, at_a, wb, at_b))
    return 0 if worst <= TOLERANCE else 1


if __name__ == "__main__":
    sys.exit(main())
