#!/usr/bin/env bash
# A note typed through kly-play across the note editor's 30-column wrap ("Berlin wall" with the
# "w" in column 30 and "all" on the next line) comes out of kly-pgn export with its words whole,
# and a shorter line is followed by a blank.
# Usage: play_note_export.sh BUILD-DIR SOURCE-DIR
. "$(dirname "$0")/e2e_lib.bash" "$@"
tool=$build/src/app/kly-pgn
[ -x "$tool" ] || fail "no kly-pgn in $build"

run typed <<'KEYS'
"notes" Enter "C" Down
Down "e4" Enter Enter
F8 "Kramnik chose a solid Berlin wall and held." Enter "Next line." Esc shot:typed
KEYS
grid typed.txt 8 50 "$(printf '%-30s' 'Kramnik chose a solid Berlin w')"
grid typed.txt 9 50 "$(printf '%-30s' 'all and held.')"
"$tool" export db/notes -o notes.pgn 2>err.txt || fail "export: $(cat err.txt)"
grep -qF "1. e4 {Kramnik chose a solid Berlin wall and held. Next line.} *" notes.pgn ||
  fail "the note is not whole: $(cat notes.pgn)"
echo "1 passed, 0 failed"
