#!/usr/bin/env bash
# The drill driven by kly-play: a repertoire imported with kly-pgn, Alt-T, White, two right
# answers, a wrong one (the expected move shown, a key to go on), Esc and the summary; then the
# training table beside the notebook read by an outside dBASE reader (dbfread): one row per card
# asked, with its squares, due date, interval, repetitions, lapses and ease; and kly-pgn train's
# counts of the cards.
# Usage: play_training.sh BUILD-DIR SOURCE-DIR
. "$(dirname "$0")/e2e_lib.bash" "$@"
tool=$build/src/app/kly-pgn
[ -x "$tool" ] || fail "no kly-pgn in $build"

cat >rep.pgn <<'PGN'
[Event "repertoire"]

1. e4 e5 2. Nf3 Nc6 3. Bb5 *
PGN
"$tool" import db/rep rep.pgn >/dev/null 2>err.txt || fail "import: $(cat err.txt)"
notebook=$(ls db)

run drill <<'KEYS'
"rep" Enter Alt-T "w" "e4" Enter "Nf3" Enter "Bc4" Enter shot:wrong Space Esc shot:summary Esc Esc
KEYS
grid wrong.txt 19 50 "$(printf '%-30s' 'Wrong: B-B4; it is B-N5')"
grid summary.txt 23 0 "$(printf '%-80s' 'Training: 3 moves asked, 2 right at the first try')"
grep -q "cards due now" summary.txt || fail "no summary line of the cards: $(sed -n 25p summary.txt)"

# The four notebook files and the two of the training table.
ls db | grep -qi '^rep\.trn$' || fail "no training table: $(ls db)"
ls db | grep -qi '^rep\.trx$' || fail "no training index: $(ls db)"
$py - db/$(ls db | grep -i '^rep\.trn$') <<'PY' || fail "the training table as an outside reader sees it"
import datetime, sys
from dbfread import DBF
table = DBF(sys.argv[1], load=True)
names = [f.name for f in table.fields]
assert names == ["FRS", "TURN", "SRC", "DST", "DUE", "IVL", "REPS", "LAPSES", "EF"], names
types = [f.type for f in table.fields]
assert types == ["C", "C", "C", "C", "D", "N", "N", "N", "N"], types
rows = {(r["SRC"], r["DST"]): r for r in table.records}
# e2-e4, g1-f3 and f1-b5 as square numbers of the 10 x 12 board in hexadecimal.
assert set(rows) == {("55", "41"), ("61", "4c"), ("60", "34")}, sorted(rows)
for squares, reps, lapses, ivl, ef in [(("55", "41"), 1, 0, 1, 2.6), (("61", "4c"), 1, 0, 1, 2.6),
                                       (("60", "34"), 0, 1, 1, 1.96)]:
    r = rows[squares]
    assert r["TURN"] == "W", r
    assert isinstance(r["DUE"], datetime.date), r
    assert (r["REPS"], r["LAPSES"], r["IVL"]) == (reps, lapses, ivl), r
    assert abs(r["EF"] - ef) < 0.001, r
PY

# kly-pgn train: the three cards are known (two below 1.e4, the first move itself in the total
# only), none due today, all within the week (each answered today, one day each); nothing for
# Black is known.
"$tool" train --side white --json db/rep >train.json 2>err.txt || fail "train: $(cat err.txt)"
grep -qE '"first_moves":\[\{"move":"e4","cards":2,"known":2,"new":0,"due_today":0,"due_this_week":2\}\],"total":\{"cards":3,"known":3,"new":0,"due_today":0,"due_this_week":3\}' train.json ||
  fail "train --side white: $(cat train.json)"
"$tool" train --side black db/rep >train.txt 2>err.txt || fail "train: $(cat err.txt)"
grep -qE '^e4 +2 +0 +2 +0 +0$' train.txt || fail "train --side black: $(cat train.txt)"
"$tool" train db/rep >/dev/null 2>&1; [ $? -eq 2 ] || fail "train without --side: exit not 2"
echo "1 passed, 0 failed"
