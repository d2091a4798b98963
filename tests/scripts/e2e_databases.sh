#!/usr/bin/env bash
# Opening and creating databases through kly-play: Esc at the first prompt ends KLY with nothing
# written; the abort / retry / create question; a created database holds its header rows; the same
# database opened again starts from the starting position at entry 0; a name with an extension;
# the board orientation kept into the next database; a moves table without its notes table is
# refused with the error line and the prompt comes back.
# Usage: e2e_databases.sh BUILD-DIR SOURCE-DIR
. "$(dirname "$0")/e2e_lib.bash" "$@"
rows() { $py "$src/tests/scripts/e2e_check.py" rows "db/$1" >rows.txt; }
heading='      ----------  ----------  '

# --- Esc at the first prompt, and a script that ends at it: KLY ends, nothing is written
run esc <<'KEYS'
shot:prompt Esc
KEYS
grid prompt.txt 23 0 "Enter Filename : "
grid prompt.txt 24 17 "------------------------------------------------"
run nokeys </dev/null
[ -z "$(ls db)" ] || fail "esc: files were written: $(ls db)"

# --- a missing database: abort, retry and Esc bring the prompt back; C creates the four files
run create <<'KEYS'
"games" Enter shot:ask "A" shot:abort
End Enter "R" shot:retry Space
End Enter Esc
End Enter "c" shot:created
KEYS
grid ask.txt 23 0 "Unable to locate games.DBF"
grid ask.txt 24 0 "Abort load, Retry, or Create the file (A/R/C) ? "
grid abort.txt 23 0 "Enter Filename : games"
grid retry.txt 23 0 "(Re)Insert disk with database file on it"
grid retry.txt 24 0 "Press any key to continue"
grid created.txt 0 50 "$heading"
for ext in DBF NDX TXT NTX; do [ -f "db/games.$ext" ] || fail "create: no games.$ext"; done
rows games.DBF
[ "$(cat rows.txt)" = "-|W|00|00| KLY v1.02||0|0|00000|00000
-|B|00|00| KLY v1.02||0|0|00000|00000" ] || fail "create: header rows: $(cat rows.txt)"
rows games.TXT
[ "$(cat rows.txt)" = "00000|0|" ] || fail "create: first notes row: $(cat rows.txt)"

# --- the same database twice in a row: both times from entry 0 and the starting position; the
# second prompt shows the name typed before, and End, Enter takes it
run again <<'KEYS'
shot:start "games" Enter Down Down "e4" Enter Enter shot:first Esc
shot:prompt2 End Enter shot:second Down Down shot:taken
KEYS
grid first.txt 1 50 "   1  P-K4                    "
grid prompt2.txt 23 0 "Enter Filename : games"
grid second.txt 0 50 "$heading"
grid second.txt 1 50 "   1                          "
grid taken.txt 1 50 "   1  P-K4                    "
[ "$(board second)" = "$(board start)" ] || fail "again: the board is not at the starting position"
[ "$(board taken)" = "$(board first)" ] || fail "again: the board does not show 1. e4"
[ "$($py "$src/tests/scripts/e2e_check.py" count db/games.DBF)" -eq 3 ] || fail "again: not 3 rows"

# --- a name with an extension names the same four files
run extension <<'KEYS'
"GAMES.XYZ" Enter Down Down shot:ext
KEYS
grid ext.txt 1 50 "   1  P-K4                    "
# (besides the clean-close marks the indexes get at a clean close)
[ "$(ls db | grep -vc '\.clean$')" -eq 4 ] || fail "extension: other files were made: $(ls db)"

# --- F10 in one database: the next one opens with the board turned too
run turned <<'KEYS'
"games" Enter F10 shot:turned Esc
"other" Enter "C" shot:next
KEYS
grid turned.txt 0 0 "   H     G     F     E     D     C     B     A"
grid next.txt 0 0 "   H     G     F     E     D     C     B     A"
grid next.txt 0 50 "$heading"

# --- a moves table without its notes table: the error line, then the prompt again
rm -f db/other.TXT
run broken <<'KEYS'
"other" Enter shot:error Space shot:back Esc
KEYS
grid error.txt 23 0 "ERRRRRRRRRORRRRRRRRRRRRRRRR"
grid back.txt 23 0 "Enter Filename : other"
grid back.txt 0 50 "                              "

echo "e2e_databases: all scenarios passed"
