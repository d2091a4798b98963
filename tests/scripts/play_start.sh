#!/usr/bin/env bash
# The headless program's first screen: `kly-play --dir EMPTY shot:start Esc` writes start.png
# (a 640 x 350 PNG) and start.txt (25 lines of 80 characters) showing the board's file letters,
# the panel separators and the banner on rows 17-19 from column 51, and ends with status 0.
# Usage: play_start.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd) || exit 1
play=$build/src/app/kly-play
fail() { echo "FAIL: $*"; exit 1; }
[ -x "$play" ] || fail "no kly-play in $build"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty"
cd "$work" || exit 1

"$play" --dir empty shot:start Esc
status=$?
[ "$status" -eq 0 ] || fail "kly-play ended with status $status"
[ -f start.png ] && [ -f start.txt ] || fail "no start.png or start.txt in the caller's directory"
[ -z "$(ls empty)" ] || fail "the program wrote into its directory: $(ls empty)"

python3 - start.png start.txt <<'PY' || exit 1
import struct, sys
png, txt = sys.argv[1], sys.argv[2]
data = open(png, "rb").read()
if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
    sys.exit("FAIL: start.png is not a PNG file")
w, h = struct.unpack(">II", data[16:24])
if (w, h) != (640, 350):
    sys.exit("FAIL: start.png is %dx%d, not 640x350" % (w, h))
lines = open(txt, encoding="utf-8").read().split("\n")
if lines[-1] != "":
    sys.exit("FAIL: start.txt does not end with a line feed")
lines = lines[:-1]
if len(lines) != 25 or any(len(l) != 80 for l in lines):
    sys.exit("FAIL: start.txt is not 25 lines of 80 characters: %s" % [len(l) for l in lines])
for r in (17, 18, 19):
    if lines[r][50] != " " or lines[r][51] == " ":
        sys.exit("FAIL: row %d does not hold text from column 51: %r" % (r, lines[r]))
letters = "".join(lines[0][3 + 6 * i] for i in range(8))
if letters != "ABCDEFGH":
    sys.exit("FAIL: the file letters above the board read %r" % letters)
for r in (7, 21):
    if lines[r][50:] != "\u2592" * 30:
        sys.exit("FAIL: row %d is not the shaded separator: %r" % (r, lines[r][50:]))
print("banner: " + " | ".join(lines[r][51:].rstrip() for r in (17, 18, 19)))
PY
echo "play_start passed"
