# Shared set-up of the kly-pgn scripts: sourced (not run) with the build and source folders as
# $1 and $2. Defines tool (the kly-pgn binary), data (tests/pgn/data), modules (the pinned npm
# packages' folder) and fail, and moves into a scratch folder removed at the end (made writable
# first, for tests that take the write permission away).
set -u
build=$1
src=$2
tool="$build/src/app/kly-pgn"
data="$src/tests/pgn/data"
modules=${KLY_NPM_MODULES:-$src/.deps/npm/node_modules}
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$work" || exit 1
[ -x "$tool" ] || fail "no kly-pgn at $tool"
