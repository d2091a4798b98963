#!/usr/bin/env bash
# Undo and redo (Alt-U, Alt-R on the move list) and deleting a branch (Alt-B on the alternates
# screen) through kly-play on a real database: a branch with a transposition into it goes without
# the shared part, its question says how many moves and notes go; Alt-U gives every row back into
# its own record, Alt-R takes them away again, and the message row says so; a new session has
# nothing to undo. Alt-F finds a position typed in another order and Alt-N shows the other path.
# Usage: e2e_undo.sh BUILD-DIR SOURCE-DIR
. "$(dirname "$0")/e2e_lib.bash" "$@"
all_rows() { $py "$src/tests/scripts/e2e_check.py" rows "db/$1"; }
live() { all_rows "$1" | grep -v '^[~ -]' | sort; }
keep() { mkdir -p "$1" && cp db/undo.* "$1/"; }
restore() { cp "$1"/undo.* db/; }

# --- the tree: 1. e4 e5 (a note on e5) 2. Nf3 Nc6 3. Bb5, and 1. Nf3 Nc6 2. e4 e5, which reaches
# the position after 2...Nc6 by another order; 1. d4 beside them
run tree <<'KEYS'
"undo" Enter "C" Down
Down "e4" Enter Enter Down "e5" Enter Enter F8 "open game" Esc
Down "Nf3" Enter Enter Down "Nc6" Enter Enter Down "Bb5" Enter Enter
Up Up Up Up Enter Down "Nf3" Enter Enter
Down "Nc6" Enter Enter Down "e4" Enter Enter Down "e5" Enter Enter
Up Up Up Enter Down Down "d4" Enter Up Esc
KEYS
live undo.DBF >tree.txt
[ "$(wc -l <tree.txt)" -eq 10 ] || fail "tree: ten moves expected: $(cat tree.txt)"
all_rows undo.DBF >tree_rows.txt
keep tree

# --- Alt-B on 1. e4: the question counts 1. e4 e5 2. Nf3 Nc6 (the position after them is
# reached from 1. Nf3 too, so 3. Bb5 stays) and the note of e5; Y deletes them
run branch <<'KEYS'
"undo" Enter Down Down Down Alt-B shot:asked "y" Esc
KEYS
grid asked.txt 23 0 "Delete P-K4 with the moves below it: 4 moves, 1 notes go (Y/N) ? "
live undo.DBF >deleted.txt
[ "$(wc -l <deleted.txt)" -eq 6 ] || fail "branch: six moves should stay: $(cat deleted.txt)"
grep -q '|B-N5|Bb5|' deleted.txt || fail "branch: Bb5 below the transposition went: $(cat deleted.txt)"
[ "$(grep -c '|P-K4|e4|' deleted.txt)" -eq 1 ] || fail "branch: 2. e4 of the other order went"

# --- a new session: nothing to undo, the deletion was in the session before
run nothing <<'KEYS'
"undo" Enter Alt-U shot:nothing Esc
KEYS
grid nothing.txt 23 0 "Nothing to undo."

# --- in one session: delete the branch, undo (every row back in its own record), redo, undo
restore tree
run again <<'KEYS'
"undo" Enter Down Down Down Alt-B "y" Esc
Alt-U shot:undone Alt-R shot:redone Alt-U
KEYS
grid undone.txt 23 0 "Undone: P-K4 deleted with 3 moves below it"
grid redone.txt 23 0 "Redone: P-K4 deleted with 3 moves below it"
all_rows undo.DBF >again_rows.txt
cmp -s again_rows.txt tree_rows.txt || fail "again: the rows after undo differ: $(diff tree_rows.txt again_rows.txt)"

# --- Alt-F: the position after 2...Nc6 typed as the other order; the move list shows the
# shortest stored path (1. e4 first, stored first), the note pane both, and Alt-N the other
run find <<'KEYS'
"undo" Enter Alt-F "1. Nf3 e5 2. e4 Nc6" Enter shot:found Alt-N shot:other
Alt-F "4k3/8/8/8/8/8/8/4K3 w - - 0 1" Enter shot:none
KEYS
grid found.txt 1 50 "   1  P-K4        P-K4        "
grid found.txt 2 50 "   2  N-KB3       N-QB3       "
grid found.txt 8 50 "Stored paths here (Alt-N):    "
grid other.txt 1 50 "   1  N-KB3       N-QB3       "
grid other.txt 2 50 "   2  P-K4        P-K4        "
grid none.txt 23 0 "No stored path leads to that position."

echo "e2e_undo: all scenarios passed"
