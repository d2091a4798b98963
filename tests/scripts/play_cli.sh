#!/usr/bin/env bash
# kly-play's command line: a bad key script is refused with one line and exit status 2 before the
# program runs; keys come from --keys and the arguments; relative --png, --text and shot files go
# to the caller's directory even with --dir, which is made when missing; when the keys run out the
# program is ended; the README's two examples run as written.
# Usage: play_cli.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd) || exit 1
src=$(cd "${2:?source dir}" && pwd) || exit 1
play=$build/src/app/kly-play
fail() { echo "FAIL: $*"; exit 1; }
[ -x "$play" ] || fail "no kly-play in $build"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/db" "$work/out"
cd "$work" || exit 1
: >plain-file

# Refused before anything runs: exit 2, one line on standard error, no files written.
while IFS='|' read -r name args; do
  eval "set -- $args"
  "$play" --dir db --png out/refused.png "$@" >stdout.txt 2>stderr.txt
  status=$?
  [ "$status" -eq 2 ] || fail "$name: status $status, not 2"
  [ "$(wc -l <stderr.txt)" -eq 1 ] || fail "$name: not one line: $(cat stderr.txt)"
  [ ! -e out/refused.png ] || fail "$name: the program ran"
done <<'CASES'
bare text|shot:a e4 Enter
unterminated string|'"abc'
unknown option|--colour red Esc
missing option value|--keys
missing key file|--keys nowhere.keys
key file is a folder|--keys out
directory that cannot be made|--dir plain-file/db Esc
CASES
[ ! -e a.png ] || fail "a shot was taken before the script was refused"
[ ! -e plain-file/db ] && [ ! -s plain-file ] || fail "a refused run changed plain-file"

# A --dir that does not exist yet is made, folders above it too, and the program runs there.
"$play" --dir new/notes '"abc"' Enter '"C"' Esc >stdout.txt 2>stderr.txt
status=$?
[ "$status" -eq 0 ] || fail "new --dir: status $status: $(cat stderr.txt)"
[ -f new/notes/abc.DBF ] || fail "new --dir: no notebook made in it: $(ls -R new)"

# Keys from a file and from the arguments; outputs relative to the caller's directory.
printf 'shot:out/first\n"abc" Space\n' >script.keys
"$play" --dir db --keys script.keys --png out/final.png --text out/final.txt shot:out/second Esc
status=$?
[ "$status" -eq 0 ] || fail "keys from a file: status $status"
for f in out/first.png out/first.txt out/second.png out/second.txt out/final.png out/final.txt; do
  [ -s "$f" ] || fail "missing $f"
done
[ -z "$(ls db)" ] || fail "files written into the program's directory: $(ls db)"
[ "$(wc -l <out/final.txt)" -eq 25 ] || fail "final.txt is not 25 lines"
# --png and --text keep the last screen shown while keys were read, not the text-mode end.
grep -q 'Enter Filename : abc' out/final.txt || fail "final.txt is not the last screen shown"

# A shot after the key that ends the program shows the final screen.
"$play" --dir db Esc shot:out/after
status=$?
[ "$status" -eq 0 ] || fail "shot after the end: status $status"
[ -s out/after.png ] && [ -s out/after.txt ] || fail "shot after the end: not written"

# No keys at all: the program is ended as a closed window ends it.
"$play" --dir db --text out/none.txt
status=$?
[ "$status" -eq 0 ] || fail "no keys: status $status"
[ -s out/none.txt ] || fail "no keys: no text written"

# An output that cannot be written is reported and fails the run.
"$play" --dir db --png no/such/dir/x.png Esc 2>stderr.txt
status=$?
[ "$status" -eq 2 ] || fail "unwritable --png: status $status"
grep -q 'cannot write' stderr.txt || fail "unwritable --png: no message"
# The README's two kly-play examples, run as written in a fresh folder: the first makes the
# notebook with 1. e4 and a screenshot; the second answers with e5 by the mouse.
mkdir readme && cd readme || exit 1
grep '^ *kly-play --dir games ' "$src/README.md" >examples.txt
[ "$(wc -l <examples.txt)" -eq 2 ] || fail "the README has not two kly-play examples: $(cat examples.txt)"
while read -r example; do
  eval "\"\$play\" ${example#*kly-play}" >out.txt 2>&1 || fail "README example failed: $example: $(cat out.txt)"
done <examples.txt
[ -s first.png ] && grep -q '1  P-K4 ' first.txt || fail "README example 1: no first move: $(cat first.txt)"
[ -s after.png ] || fail "README example 2: no after.png"
"$play" --dir games '"openings"' Enter Down Down Down --text line.txt
grep -q '1  P-K4        P-K4 ' line.txt || fail "README example 2 did not store P-K4 P-K4: $(cat line.txt)"
cd .. || exit 1

echo "play_cli passed"
