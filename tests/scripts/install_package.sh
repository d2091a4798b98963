#!/usr/bin/env bash
# Installing and packaging: cmake --install puts kly, kly-play and kly-pgn with their manual pages,
# the desktop entry, its launcher, the icon (96 x 96, drawn from the knight image), the copyright
# and the changelog under a prefix; the desktop entry starts the launcher installed there (also
# under a prefix with a space in it); the launcher starts kly in $XDG_DATA_HOME/kly, made on first
# use (checked without a display: kly then says so and ends, after the folder was made); cpack
# makes a Debian package of the same files, stripped, with its maintainer and section, without
# building anything first. (scripts/package.sh, checked by package_release.sh, makes the package
# from a Release build of its own and runs lintian on it.)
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
# The entry starts the launcher under the prefix installed to, not the one configured.
exec_line=$(grep '^Exec=' "$desktop")
[ "$exec_line" = "Exec=$work/prefix/libexec/kly/kly-start" ] ||
  fail "the desktop entry starts \"${exec_line#Exec=}\", not the installed $work/prefix/libexec/kly/kly-start"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
fi
# A prefix with a space: the Exec value is quoted, and names the installed launcher.
cmake --install "$build" --prefix "$work/my prefix" >"$work/install2.log" 2>&1 ||
  fail "cmake --install into a prefix with a space failed: $(tail -n 5 "$work/install2.log")"
exec_line=$(grep '^Exec=' "$work/my prefix/share/applications/kly.desktop")
[ "$exec_line" = "Exec=\"$work/my prefix/libexec/kly/kly-start\"" ] ||
  fail "with a space in the prefix the desktop entry says $exec_line"
[ -x "$work/my prefix/libexec/kly/kly-start" ] || fail "no launcher under the prefix with a space"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$work/my prefix/share/applications/kly.desktop" ||
    fail "the desktop entry under the prefix with a space is not valid"
fi

# A manual page for each program, the copyright and the changelog, compressed as Debian keeps them.
for f in share/man/man6/kly.6.gz share/man/man6/kly-play.6.gz share/man/man6/kly-pgn.6.gz \
  share/doc/kly/changelog.gz; do
  gzip -t "$work/prefix/$f" 2>/dev/null || fail "no compressed $f installed"
done
for page in kly kly-play kly-pgn; do
  title=$(tr a-z A-Z <<<"$page" | sed 's/-/\\-/')  # KLY\-PLAY
  gzip -dc "$work/prefix/share/man/man6/$page.6.gz" | grep -qF ".TH $title 6 " ||
    fail "$page.6 is not the manual page of $page"
done
grep -q '^Copyright: ' "$work/prefix/share/doc/kly/copyright" || fail "no copyright installed"
version=$(sed -n 's/^project(kly VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ "$(gzip -dc "$work/prefix/share/doc/kly/changelog.gz" | head -n 1)" = "kly ($version) unstable; urgency=medium" ] ||
  fail "the changelog does not open with version $version"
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
for f in share/doc/kly/copyright share/doc/kly/changelog.gz share/man/man6/kly.6.gz \
  share/man/man6/kly-play.6.gz share/man/man6/kly-pgn.6.gz; do
  grep -q "/usr/$f\$" "$work/contents.txt" || fail "the package holds no /usr/$f"
done
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "the package's section is $(dpkg-deb -f "$deb" Section)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ "$maintainer" =~ ^[^\<]+\ \<[^@\>]+@[a-z0-9.-]+\.[a-z]+\>$ ]] && [[ "$maintainer" != *localhost* ]] ||
  fail "the package's maintainer has no real address: $maintainer"
mkdir "$work/unpacked" && dpkg-deb -x "$deb" "$work/unpacked" || fail "cannot unpack $deb"
grep -qx 'Exec=/usr/libexec/kly/kly-start' "$work/unpacked/usr/share/applications/kly.desktop" ||
  fail "the package's desktop entry does not start /usr/libexec/kly/kly-start"
for p in kly kly-play kly-pgn; do
  sections=$(readelf -S -W "$work/unpacked/usr/bin/$p") || fail "$p in the package is no program"
  grep -qE '\.symtab|\.debug_' <<<"$sections" && fail "$p in the package is not stripped"
done
echo "install and package passed: $(basename "$deb")"
