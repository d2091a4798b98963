#!/usr/bin/env bash
# The alternate-moves screen through kly-play on a real database: Enter on the same stored move
# keeps the rest of the line, on another move cuts it; the pane's two columns; Alt-D frees a row
# (its FRS begins with "~") and is refused for the only alternate; a position with one stored move
# is taken at once at the end of the line; the rows of the moves table are read with dbfread.
# Usage: e2e_alternates.sh BUILD-DIR SOURCE-DIR
. "$(dirname "$0")/e2e_lib.bash" "$@"
rows() { $py "$src/tests/scripts/e2e_check.py" rows "db/$1" >rows.txt; }
blank='                              '
after_e4='rnbqkbnrpppppppp                    P           PPPP PPPRNBQKBNR'

# --- Enter on Black's first move: the same move keeps the line, another one cuts it
run enter <<'KEYS'
"alts" Enter "C" Down
Down "e4" Enter Enter  Down "e5" Enter Enter  Down "Nf3" Enter Enter  Up
Enter shot:same Enter shot:kept
Enter Down "c5" Enter shot:pane Enter shot:cut
KEYS
grid same.txt 0 50 " Alternate Moves (#1 Black)   "
grid same.txt 1 50 "      P-K4                    "
grid kept.txt 2 50 "   2  N-KB3                   "
grid pane.txt 1 50 "     *P-K4        P-QB4       "  # "*": P-K4 was stored first, the main line
grid cut.txt 1 50 "   1  P-K4        P-QB4       "
grid cut.txt 2 50 "   2                          "
rows alts.DBF
[ "$(grep -c "^$after_e4|B|" rows.txt)" -eq 2 ] || fail "enter: e5 and c5 not both stored: $(cat rows.txt)"

# --- reopened, the line is played again: e4 is the only move stored for the start and is taken
# at once; Black's first move has two, so the pane comes (in key order: c5 before e5)
run listed <<'KEYS'
"alts" Enter Down Down shot:taken Down shot:two Esc
KEYS
grid taken.txt 1 50 "   1  P-K4                    "
grid two.txt 0 50 " Alternate Moves (#1 Black)   "
grid two.txt 1 50 "      P-QB4      *P-K4        "  # key order; the main line marked

# --- Alt-D: on the entry's own move, the second of two alternates, it frees that row; on the only
# one left it is refused with a message
run delete <<'KEYS'
"alts" Enter Down Down Down Down Enter shot:before
Enter Down Alt-D shot:deleted Alt-D shot:refused Enter
KEYS
grid before.txt 1 50 "   1  P-K4        P-K4        "
grid deleted.txt 0 50 " Alternate Moves (#1 Black)   "
grid deleted.txt 1 50 "      P-QB4                   "
grid refused.txt 23 0 "You cannot delete the only active Alternate Move!"
rows alts.DBF
grep -q "^~nbqkbnrpppppppp                    P           PPPP PPPRNBQKBNR|B|23|37|P-K4|e5|" rows.txt \
  || fail "delete: the e5 row was not freed: $(cat rows.txt)"
[ "$(grep -c "^$after_e4|B|21|35|P-QB4|c5|" rows.txt)" -eq 1 ] || fail "delete: c5 lost: $(cat rows.txt)"

# --- after the deletion the one remaining move is taken at once; a new move stored now reuses
# the freed row, so the table does not grow
count_before=$($py "$src/tests/scripts/e2e_check.py" count db/alts.DBF)
run reuse <<'KEYS'
"alts" Enter Down Down Down shot:one Down "Nc3" Enter Enter
KEYS
grid one.txt 1 50 "   1  P-K4        P-QB4       "
[ "$($py "$src/tests/scripts/e2e_check.py" count db/alts.DBF)" -eq "$count_before" ] \
  || fail "reuse: the table grew although a free row was there"
rows alts.DBF
grep -q "|W|5c|49|N-QB3|Nc3|N||00000|00000$" rows.txt || fail "reuse: Nc3 not stored: $(cat rows.txt)"

echo "e2e_alternates: all scenarios passed"
