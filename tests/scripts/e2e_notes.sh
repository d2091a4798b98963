#!/usr/bin/env bash
# The note editor through kly-play: its help lines and keys (typing, Enter, Home, End, PgUp, PgDn,
# Right past the end of a row, Del, Ins, Alt-K, Alt-D, Alt-I), the note stored on Esc in the notes
# table (one row per non-blank line, numbered from the counter in the "W" header row), shown again
# below its move after the database is reopened, and a note still being edited when the key
# script ends stored as Esc would store it.
# Usage: e2e_notes.sh BUILD-DIR SOURCE-DIR
. "$(dirname "$0")/e2e_lib.bash" "$@"
rows() { $py "$src/tests/scripts/e2e_check.py" rows "db/$1" >rows.txt; }
pad() { printf '%-30s' "$1"; }

run edit <<'KEYS'
"notes" Enter "C" Down
Down "e4" Enter Enter  Down "e5" Enter Enter
F8 shot:editor
"Open game" Enter "Second line" Home Del Enter "third" Home Ins Enter "to be deleted" Alt-D
PgUp End Right "S" PgDn Home "last line" shot:typed
PgUp Home Right Right Right Right Alt-K Alt-I Esc shot:after
KEYS
grid editor.txt 22 0 "<Alt-I> insert line  <Ins> insert a blank  <ESC> return to move list"
grid editor.txt 23 0 "<Alt-D> delete line  <Del> delete a char   <Alt-K> delete to end of line"
grid editor.txt 24 0 "- - -   Use the cursor keys to move around inside the note space   - - -"
grid typed.txt 8 50 "$(pad "Open game")"
grid typed.txt 9 50 "$(pad "Scond line")"
grid typed.txt 10 50 "$(pad " third")"
grid typed.txt 11 50 "$(pad "")"
grid typed.txt 20 50 "$(pad "last line")"
grid after.txt 8 50 "$(pad "")"
grid after.txt 9 50 "$(pad "Open")"
grid after.txt 10 50 "$(pad "Scond line")"
grid after.txt 11 50 "$(pad " third")"
grid after.txt 20 50 "$(pad "")"
grid after.txt 22 0 "$(printf '%80s' '')"
rows notes.TXT
[ "$(cat rows.txt)" = "00000|0|
00001|1|Open
00001|2|Scond line
00001|3| third" ] || fail "edit: notes rows: $(cat rows.txt)"
rows notes.DBF
grep -q "^-|W|00|00| KLY v1.02||0|0|00000|00001$" rows.txt || fail "edit: counter: $(cat rows.txt)"
grep -q "|B|23|37|P-K4|e5|p||00000|00001$" rows.txt || fail "edit: e5 has no note: $(cat rows.txt)"

# --- reopened: each move is the only one stored for its position and is taken at once by Down,
# with its note below it
run shown <<'KEYS'
"notes" Enter Down Down shot:white Down shot:black
KEYS
grid white.txt 9 50 "$(pad "")"
grid black.txt 9 50 "$(pad "Open")"
grid black.txt 10 50 "$(pad "Scond line")"
grid black.txt 11 50 "$(pad " third")"

# --- the key script ends in the editor: the note is stored all the same, under the next number
run closing <<'KEYS'
"notes" Enter Down Down F8 "unsaved"
KEYS
rows notes.TXT
grep -qx "00002|0|unsaved" rows.txt || fail "closing: the note was not stored: $(cat rows.txt)"
rows notes.DBF
grep -q "|W|55|41|P-K4|e4|P||00000|00002$" rows.txt || fail "closing: e4 has no note: $(cat rows.txt)"

# --- F8 on a move whose row was removed meanwhile (Alt-D on the entry's own move in the
# alternates screen): the error line stands alone on row 24, not over the rest of the help line
run lost <<'KEYS'
"gone" Enter "C" Down
Down "e4" Enter Down "d4" Enter Up Enter
Enter Down Alt-D Esc
F8 "orphan" Esc shot:lost
KEYS
grid lost.txt 24 0 "$(printf '%-80s' 'Error #9104, press any key to continue')"

echo "e2e_notes: all scenarios passed"
