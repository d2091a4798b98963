#!/usr/bin/env bash
# kly-pgn on hand-typed files: a file in the forms players and printed books use is imported
# whole (the moves stored counted); convert writes nothing for a variation whose first move cannot
# be read, and its output reads back cleanly with kly-pgn and, when the pinned chess.js is
# installed, with chess.js; import-book says how many book entries it could not reach.
# Usage: pgn_real_files.sh <build-dir> <source-dir>
. "$(dirname "$0")/pgn_lib.bash" "$@"

cat >typed.pgn <<'PGN'
[Event "typed"]

1. e2e4, e7-e5 2. Ng1-f3 $1, nc6 3. Bb5 a6 4. Bxc6 (4. Ba4 Nf6 (4... b5 5. Bb3, Nf6)
5. e1g1) 4... d7xc6 5. O-O f6 1/2

[Event "book"]

1. P-K4 P-K4 2. Kt-KB3 Kt-QB3 3. B-Kt5 P-QR3 4. B x Kt QP:B 5. Castles P-B3 6. P-Q4 P x P
7. Q x P Q x Q 8. Kt x Q B-Q3 9. Kt(1)-B3 Kt-K2 *

[Event "figurines"]

1. e4 e5 2. ♘f3 ♞c6 3. ♗c4 ♝c5 4. ♕e2 ♛e7 5. ♔d1 ♚d8 6. ♖e1 ♞f6 7. ♘c3 ♜e8 *
PGN
# 16 moves (10 + 3 + 3 in the variations) + 18 + 14, all read: 34 new, 14 met before.
"$tool" import TYPED typed.pgn >import.txt 2>import-err.txt || fail "import: $(cat import.txt import-err.txt)"
grep -q "^3 games, 34 moves stored, 14 moves already present, .* 0 games skipped$" import.txt || fail "summary: $(cat import.txt)"
[ -s import-err.txt ] && fail "import reported: $(cat import-err.txt)"
echo "hand-typed file: ok"

cat >bad-variation.pgn <<'PGN'
[Event "bad variation"]

1. e4 e5 2. Nf3 Nc6 (2... Kf7) (2... Qxh2) 3. g3 (3. Ke3 (3. Kf3)) 3... d6 *
PGN
"$tool" convert --to algebraic bad-variation.pgn -o converted.pgn 2>convert-err.txt
[ $? -eq 1 ] || fail "convert of unreadable variations did not exit 1"
grep -q "()" converted.pgn && fail "convert wrote an empty variation: $(cat converted.pgn)"
grep -q "^1. e4 e5 2. Nf3 Nc6 3. g3 d6 \*$" converted.pgn || fail "converted: $(cat converted.pgn)"
"$tool" convert --to algebraic converted.pgn -o again.pgn 2>again-err.txt ||
  fail "the converted file does not read back: $(cat again-err.txt)"
cmp -s converted.pgn again.pgn || fail "read back differently: $(cat again.pgn)"
echo "convert of unreadable variations: ok"

"$tool" import REP "$data/repertoire.pgn" >/dev/null 2>&1
"$tool" book -o rep.bin REP >/dev/null || fail "book failed"
entries=$(( $(stat -c %s rep.bin) / 16 ))
"$tool" import-book --depth 1 ONE rep.bin >book.txt || fail "import-book: $(cat book.txt)"
stored=$(sed -n 's/^1 positions, \([0-9]*\) moves stored.*/\1/p' book.txt)
[ -n "$stored" ] || fail "import-book summary: $(cat book.txt)"
grep -q "^$((entries - stored)) book entries not reached from the starting position within --depth$" book.txt ||
  fail "import-book count of $entries entries: $(cat book.txt)"
"$tool" import-book WHOLE rep.bin >whole-out.txt || fail "import-book: $(cat whole-out.txt)"
grep -q "not reached" whole-out.txt && fail "a whole book reported entries out of reach: $(cat whole-out.txt)"
echo "import-book: ok"

if [ ! -d "$modules/chess.js" ] || ! command -v node >/dev/null; then
  echo "skipped: chess.js is not installed (scripts/install-deps.sh installs it)"
  exit 77
fi
cat >load.js <<'JS'
const fs = require('fs');
const { Chess } = require(process.argv[2] + '/chess.js');
const chess = new Chess();
chess.loadPgn(fs.readFileSync(process.argv[3], 'utf8'));
console.log(chess.history().join(' '));
JS
played=$(node load.js "$modules" converted.pgn) || fail "chess.js refused the converted file"
[ "$played" = "e4 e5 Nf3 Nc6 g3 d6" ] || fail "chess.js read: $played"
echo "1 passed, 0 failed"
