"""Checks for the end-to-end scenarios: the text grid that kly-play saves, and the rows of the
database tables, read with dbfread (an independent dBASE reader).

  e2e_check.py grid FILE.txt ROW COL TEXT   the grid shows TEXT at ROW, COL (0-based)
  e2e_check.py rows FILE                    one line per row: the fields joined by "|", with
                                            trailing blanks removed (FRS as "-" when blank)
  e2e_check.py count FILE                   the number of rows
  e2e_check.py board FILE.png               a digest of the board's pixels (x 0-391, y 0-301)
Exit status 1 with a message on standard error when a check fails.
"""
import hashlib
import struct
import sys
import zlib

from dbfread import DBF


def grid(path, row, col, text):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    got = lines[row][col:col + len(text)]
    if got != text:
        sys.stderr.write(f"{path} row {row} col {col}:\n  want [{text}]\n  got  [{got}]\n"
                         f"  line [{lines[row]}]\n")
        return 1
    return 0


def table(path):
    return DBF(path, encoding="cp437", char_decode_errors="replace", load=True)


def rows(path):
    for rec in table(path).records:
        values = []
        for name, value in rec.items():
            value = (value or "").rstrip()
            if name == "FRS" and value == "":
                value = "-"
            values.append(value)
        print("|".join(values))
    return 0


def png_pixels(path):
    """Width, height, bytes per pixel and the unfiltered rows of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat = 8, b""
    width = height = bpp = 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), "8-bit RGB or RGBA expected"
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, bpp, rows


def board(path):
    _, _, bpp, rows = png_pixels(path)
    digest = hashlib.sha1()
    for y in range(0, 302):
        digest.update(rows[y][:392 * bpp])
    print(digest.hexdigest())
    return 0


def main(argv):
    if len(argv) == 6 and argv[1] == "grid":
        return grid(argv[2], int(argv[3]), int(argv[4]), argv[5])
    if len(argv) == 3 and argv[1] == "rows":
        return rows(argv[2])
    if len(argv) == 3 and argv[1] == "board":
        return board(argv[2])
    if len(argv) == 3 and argv[1] == "count":
        print(len(table(argv[2]).records))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
