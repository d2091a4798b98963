# Shared set-up of the end-to-end scripts: sourced (not run) with the build and source folders as
# $1 and $2. Makes a scratch folder with an empty database folder db/ and defines:
#   run NAME   the key script on standard input, run by kly-play on db/; must end with status 0
#   grid ...   checks of the text grid of a shot (e2e_check.py grid)
#   board PNG  the pieces read off a shot's pixels (e2e_check.py board)
#   rows FILE  the rows of a table in db/ as text (e2e_check.py rows)
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd) || exit 1
src=$(cd "${2:?source dir}" && pwd) || exit 1
play=$build/src/app/kly-play
py=/usr/bin/python3
fail() { echo "FAIL: $*"; exit 1; }
[ -x "$play" ] || fail "no kly-play in $build"
$py -c 'import dbfread' 2>/dev/null || fail "python3-dbfread is missing"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir db

run() {
  cat >"$1.keys"
  "$play" --dir db --keys "$1.keys" >"$1.out" 2>&1
  local status=$?
  [ "$status" -eq 0 ] || fail "$1: kly-play ended with status $status: $(cat "$1.out")"
}
grid() { $py "$src/tests/scripts/e2e_check.py" grid "$@" || fail "grid of $1"; }
board() { $py "$src/tests/scripts/e2e_check.py" board "$1.png"; }
rows() { $py "$src/tests/scripts/e2e_check.py" rows "db/$1"; }
