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
import os
import sys

from dbfread import DBF

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_read import png_rows  # noqa: E402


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
    return png_rows(path)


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
