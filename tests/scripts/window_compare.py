#!/usr/bin/env python3
"""Compares a window screenshot (XWD, as xwd writes it) with kly-play's picture of the same
moment (PNG, 640 x 350). The window shows the screen scaled to a 4:3 area, centred with black
borders when the window is not 4:3; each window pixel is looked up in the picture at the matching
place (every second pixel in both directions), and counts as equal when the picture has its colour
there or one pixel away, or a blend of those colours (the sharp scaling blends the one window pixel
where two screen pixels meet). The borders must be black.

usage: window_compare.py WINDOW.xwd SCREEN.png [max-mismatch-percent]
Exit 0 when the pictures agree, 1 when not, 2 when a file cannot be read."""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_read import png_rows  # noqa: E402


def read_png(path):
    width, height, bpp, raw_rows = png_rows(path)
    rows = [[tuple(line[x * bpp:x * bpp + 3]) for x in range(width)] for line in raw_rows]
    return width, height, rows


def read_xwd(path):
    data = open(path, "rb").read()
    f = struct.unpack(">25I", data[:100])
    header_size, fmt, depth, width, height = f[0], f[2], f[3], f[4], f[5]
    byte_order, bits_per_pixel, bytes_per_line = f[7], f[11], f[12]
    masks, ncolors = (f[14], f[15], f[16]), f[19]
    if fmt != 2 or bits_per_pixel not in (24, 32) or depth < 24:
        raise ValueError("only true-colour ZPixmap XWD files (depth 24)")
    pos = header_size + ncolors * 12
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"
    if len(data) < pos + height * bytes_per_line:
        raise ValueError("the XWD file is cut short")

    def pixel(x, y):
        at = pos + y * bytes_per_line + x * step
        v = int.from_bytes(data[at:at + step], order)
        return tuple((v & m) >> s for m, s in zip(masks, shifts))

    return width, height, pixel


def blend_of(got, near):
    """Whether got lies between two of the near colours, channel by channel (within rounding)."""
    near = list(near)
    for i, a in enumerate(near):
        for b in near[i + 1:]:
            if all(min(a[c], b[c]) - 2 <= got[c] <= max(a[c], b[c]) + 2 for c in range(3)):
                return True
    return False


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    limit = float(sys.argv[3]) if len(sys.argv) > 3 else 1.0
    try:
        ww, wh, window_pixel = read_xwd(sys.argv[1])
        pw, ph, pic = read_png(sys.argv[2])
    except (OSError, ValueError, struct.error, zlib.error, TypeError) as e:
        print("window_compare: cannot read the pictures: %s" % e)
        return 2
    scale = min(ww / 640.0, wh / 480.0)
    vw, vh = 640 * scale, 480 * scale
    ox, oy = (ww - vw) / 2, (wh - vh) / 2
    checked = mismatched = lit = 0
    for y in range(int(oy) + 1, int(oy + vh) - 1, 2):
        py = int((y + 0.5 - oy) * ph / vh)
        for x in range(int(ox) + 1, int(ox + vw) - 1, 2):
            px = int((x + 0.5 - ox) * pw / vw)
            got = window_pixel(x, y)
            checked += 1
            lit += got != (0, 0, 0)
            near = {pic[min(max(py + dy, 0), ph - 1)][min(max(px + dx, 0), pw - 1)]
                    for dy in (-1, 0, 1) for dx in (-1, 0, 1)}
            if got not in near and not blend_of(got, near):
                mismatched += 1
    lit_borders = 0
    for y in range(0, wh, 3):
        for x in range(0, ww, 3):
            inside = ox - 1 <= x <= ox + vw and oy - 1 <= y <= oy + vh
            if not inside and window_pixel(x, y) != (0, 0, 0):
                lit_borders += 1
    if lit_borders:
        print("window_compare: %d pixels of the borders are not black" % lit_borders)
        return 1
    percent = 100.0 * mismatched / max(checked, 1)
    print("window_compare: %dx%d window, %d pixels checked, %.2f%% differ, %.1f%% lit"
          % (ww, wh, checked, percent, 100.0 * lit / max(checked, 1)))
    return 0 if checked > 0 and percent <= limit and lit > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
