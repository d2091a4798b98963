#!/usr/bin/env bash
# Installing and packaging: cmake --install puts kly, kly-play and kly-pgn, the desktop entry, its
# launcher and the icon (96 x 96, drawn from the knight image) under a prefix; the launcher starts
# kly in $XDG_DATA_HOME/kly, made on first use (checked without a display: kly then says so and
# ends, after the folder was made); cpack makes a Debian package holding the same files.
# Usage: install_package.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd) || exit 1
src=$(cd "${2:?source dir}" && pwd) || exit 1
fail() { echo "FAIL: $*"; exit 1; }
skip() { echo "skipped: $*"; exit 77; }
[ -x "$build/src/app/kly" ] || skip "kly was not built (KLY_SDL is off)"
[ -f "$build/src/app/kly.png" ] || fail "the icon was not drawn (target kly_icon)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install failed: $(tail -n 5 "$work/install.log")"
for f in bin/kly bin/kly-play bin/kly-pgn libexec/kly/kly-start; do
  [ -x "$work/prefix/$f" ] || fail "no program $f installed"
done
desktop=$work/prefix/share/applications/kly.desktop
icon=$work/prefix/share/icons/hicolor/96x96/apps/kly.png
[ -f "$desktop" ] || fail "no desktop entry installed"
grep -qx 'Icon=kly' "$desktop" || fail "the desktop entry names no icon kly"
grep -q '^Exec=.*/libexec/kly/kly-start$' "$desktop" || fail "the desktop entry does not start kly-start"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
fi
python3 - "$icon" "$src/tests/scripts" <<'PY' || fail "the icon is not a 96 x 96 picture of two colours"
import sys
sys.path.insert(0, sys.argv[2])
from png_read import png_rows
w, h, bpp, rows = png_rows(sys.argv[1])
colours = {bytes(r[x * bpp:x * bpp + 3]) for r in rows for x in range(w)}
print("icon: %dx%d, %d colours" % (w, h, len(colours)))
sys.exit(0 if (w, h) == (96, 96) and len(colours) == 2 else 1)
PY

# The launcher makes the notebook folder and starts kly there (which, without a display, says so).
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_DATA_HOME="$work/data" \
  timeout 10 "$work/prefix/libexec/kly/kly-start" >"$work/start.out" 2>&1
status=$?
[ -d "$work/data/kly" ] || fail "the launcher made no folder $work/data/kly"
# Status 124: kly found a console display and ran until the timeout.
[ "$status" -eq 124 ] || grep -q '^kly: .*kly-play' "$work/start.out" ||
  fail "the launcher did not start kly: $(cat "$work/start.out")"

command -v cpack >/dev/null && command -v dpkg-deb >/dev/null || skip "no cpack or dpkg-deb"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg") >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(tail -n 5 "$work/cpack.log")"
deb=$(ls "$work"/pkg/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "cpack made no .deb"
dpkg-deb -c "$deb" >"$work/contents.txt" || fail "dpkg-deb cannot read $deb"
for f in bin/kly bin/kly-play bin/kly-pgn share/applications/kly.desktop \
  share/icons/hicolor/96x96/apps/kly.png libexec/kly/kly-start; do
  grep -q "/$f\$" "$work/contents.txt" || fail "the package holds no $f"
done
dpkg-deb -f "$deb" Depends | grep -q 'libsdl2' || fail "the package does not depend on SDL2"
echo "install and package passed: $(basename "$deb")"
