#!/usr/bin/env bash
# The Debian package as scripts/package.sh makes it, from a Release build of its own (in
# BUILD_DIR/package-release, kept for the next run): the programs in /usr/games, stripped, with a
# manual page each, the copyright and the changelog, and no lintian errors. It builds the whole
# program again, so it runs only when asked: KLY_PACKAGE_TEST=1 (otherwise, or without lintian,
# it reports itself skipped).
# Usage: package_release.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd) || exit 1
src=$(cd "${2:?source dir}" && pwd) || exit 1
fail() { echo "FAIL: $*"; exit 1; }
skip() { echo "skipped: $*"; exit 77; }
[ "${KLY_PACKAGE_TEST:-0}" = 1 ] || skip "a Release build of its own; run with KLY_PACKAGE_TEST=1"
command -v lintian >/dev/null || skip "lintian is not installed (apt-get install lintian)"
command -v cpack >/dev/null && command -v dpkg-deb >/dev/null || skip "no cpack or dpkg-deb"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash "$src/scripts/package.sh" "$build/package-release" >"$work/package.log" 2>&1 ||
  fail "scripts/package.sh failed: $(tail -n 20 "$work/package.log")"
deb=$(tail -n 1 "$work/package.log")
[ -f "$deb" ] || fail "scripts/package.sh named no package: $(tail -n 5 "$work/package.log")"
grep -q '^E: ' "$work/package.log" && fail "lintian errors: $(grep '^E: ' "$work/package.log")"
[ -e "$build/package-release/tests" ] && fail "the package's build built the tests"

dpkg-deb -x "$deb" "$work/root" || fail "cannot unpack $deb"
for p in kly kly-play kly-pgn; do
  sections=$(readelf -S -W "$work/root/usr/games/$p") || fail "no program /usr/games/$p"
  grep -qE '\.symtab|\.debug_' <<<"$sections" && fail "/usr/games/$p is not stripped"
  gzip -t "$work/root/usr/share/man/man6/$p.6.gz" || fail "no manual page for $p"
done
[ -e "$work/root/usr/bin" ] && fail "the package has programs in /usr/bin too"
for f in copyright changelog.gz; do
  [ -s "$work/root/usr/share/doc/kly/$f" ] || fail "the package holds no /usr/share/doc/kly/$f"
done
# The launcher the desktop entry names finds kly in /usr/games.
grep -qx 'Exec=/usr/libexec/kly/kly-start' "$work/root/usr/share/applications/kly.desktop" ||
  fail "the desktop entry does not start /usr/libexec/kly/kly-start"
grep -q '/\.\./games/kly' "$work/root/usr/libexec/kly/kly-start" ||
  fail "the launcher does not start ../games/kly: $(tail -n 1 "$work/root/usr/libexec/kly/kly-start")"
echo "package passed: $(basename "$deb"), no lintian errors"
