#!/usr/bin/env bash
# kly-pgn on a repertoire: the command line (help, usage errors naming the wrong argument,
# --no-create, files that cannot be read or written, export of a read-only notebook), then
# tests/pgn/data/repertoire.pgn imported and exported, and the export read back by two
# independent readers from the npm registry (pinned, installed by scripts/install-deps.sh):
# chess.js plays every move of every line from each game's start (FEN included), and
# @mliebelt/pgn-parser gives both files' trees, which must have the same main lines, variation
# order, NAGs and comments ([%...] commands aside).
# Usage: pgn_repertoire.sh <build-dir> <source-dir>
. "$(dirname "$0")/pgn_lib.bash" "$@"

# The command line.
"$tool" --help >out.txt 2>err.txt; [ $? -eq 0 ] || fail "--help did not exit 0"
grep -q "^usage: kly-pgn import" out.txt || fail "--help: no usage on standard output"
[ -s err.txt ] && fail "--help wrote to standard error"
for opt in --no-create --keep-commands -o --notation --order --to --fen --moves --descriptive \
  --json --lines --depth; do
  grep -qE -e "^ +$opt( |$)" out.txt || fail "--help does not say what $opt does"
done
check_usage() {  # expected text, then the arguments
  local want=$1; shift
  "$tool" "$@" >out.txt 2>err.txt; local rc=$?
  [ $rc -eq 2 ] || fail "$*: exit $rc, not 2"
  grep -qF -e "$want" err.txt || fail "$*: no \"$want\" in: $(cat err.txt)"
}
check_usage "unknown command frobnicate" frobnicate
check_usage "--to french: the notation is algebraic or descriptive" convert --to french x.pgn
check_usage "unknown option --frob" export --frob NB
check_usage "-o needs a value" export NB -o
check_usage "--order sideways" export --order sideways NB
"$tool" import --no-create NB "$data/repertoire.pgn" >out.txt 2>err.txt; [ $? -eq 1 ] || fail "--no-create: exit not 1"
[ -e NB.DBF ] && fail "--no-create created the notebook"
grep -q "not created" err.txt || fail "--no-create message: $(cat err.txt)"

# Files that cannot be read or written: exit 1 and one line naming the file as given and the
# reason; nothing is made (no notebook, no output, no temporary beside it) and nothing changes.
mkdir -p failures/adir && cd failures || exit 1
printf '1. e4 e5 *\n' >g.pgn
: >afile
"$tool" import BK g.pgn >/dev/null 2>&1 || fail "failures: the notebook BK was not made"
"$tool" book -o old.bin BK >/dev/null 2>&1 || fail "failures: no book made from BK"
snapshot() { find . -exec stat -c '%n %F %s %Y %a' {} + | sort; find . -type f -exec md5sum {} + | sort; }
rows=$(cat <<'CASES'
import of a folder|cannot read adir: Is a directory|import NEW adir
import of a folder after a game file|cannot read adir: Is a directory|import NEW g.pgn adir
import of a missing file|cannot read nofile.pgn: No such file or directory|import NEW g.pgn nofile.pgn
import into a missing folder|cannot open database nodir/NEW: engine error 2 (No such file or directory): nodir/NEW.TXT|import nodir/NEW g.pgn
import through a file|cannot open database afile/NEW: engine error 20 (Not a directory): afile/NEW.TXT|import afile/NEW g.pgn
import-book of a folder|cannot read adir: Is a directory|import-book NEW adir
convert of a folder|cannot read adir: Is a directory|convert --to descriptive adir
convert of a folder after a game file|cannot read adir: Is a directory|convert --to descriptive -o new.pgn g.pgn adir
convert -o onto a folder|cannot write adir: Is a directory|convert --to descriptive -o adir g.pgn
convert -o into a missing folder|cannot write nodir/new.pgn: No such file or directory|convert --to descriptive -o nodir/new.pgn g.pgn
convert -o through a file|cannot write afile/new.pgn: Not a directory|convert --to algebraic -o afile/new.pgn g.pgn
export -o onto a folder|cannot write adir: Is a directory|export -o adir BK
export -o into a missing folder|cannot write nodir/new.pgn: No such file or directory|export -o nodir/new.pgn BK
export -o through a file|cannot write afile/new.pgn: Not a directory|export -o afile/new.pgn BK
book -o onto a folder|cannot write adir: Is a directory|book -o adir BK
book -o into a missing folder|cannot write nodir/new.bin: No such file or directory|book -o nodir/new.bin BK
book -o through a file|cannot write afile/new.bin: Not a directory|book -o afile/new.bin BK
CASES
)
if [ -c /dev/full ]; then  # a device is written straight, and its write error is told
  rows+=$'\n'"export -o onto a full device|cannot write /dev/full: No space left on device|export -o /dev/full BK"
  rows+=$'\n'"book -o onto a full device|cannot write /dev/full: No space left on device|book -o /dev/full BK"
  rows+=$'\n'"convert -o onto a full device|cannot write /dev/full: No space left on device|convert --to algebraic -o /dev/full g.pgn"
fi
if [ "$(id -u)" -ne 0 ]; then  # root writes into a folder without the write permission
  mkdir ro && chmod a-w ro
  rows+=$'\n'"export -o into a read-only folder|cannot write ro/new.pgn: Permission denied|export -o ro/new.pgn BK"
  rows+=$'\n'"book -o into a read-only folder|cannot write ro/new.bin: Permission denied|book -o ro/new.bin BK"
  rows+=$'\n'"import into a read-only folder|cannot open database ro/NEW: engine error 13 (Permission denied): ro/NEW.TXT|import ro/NEW g.pgn"
fi
while IFS='|' read -r name want args; do
  before=$(snapshot)
  eval "set -- $args"
  "$tool" "$@" >../out.txt 2>../err.txt
  rc=$?
  [ $rc -eq 1 ] || fail "$name: exit $rc, not 1: $(cat ../err.txt)"
  [ "$(cat ../err.txt)" = "kly-pgn: $want" ] || fail "$name: said \"$(cat ../err.txt)\", not \"kly-pgn: $want\""
  [ "$(snapshot)" = "$before" ] || fail "$name: the folder changed: $(ls -lR)"
done <<<"$rows"
[ -c /dev/full ] || [ ! -e /dev/full ] || fail "/dev/full is no longer a device"
# Standard output that cannot be written is told too.
if [ -c /dev/full ]; then
  "$tool" convert --to descriptive g.pgn >/dev/full 2>../err.txt
  rc=$?
  [ $rc -eq 1 ] && [ "$(cat ../err.txt)" = "kly-pgn: cannot write to standard output: No space left on device" ] ||
    fail "convert to a full standard output: exit $rc: $(cat ../err.txt)"
fi
# A link is written through: it keeps pointing at its file, which gets the new text.
printf 'old text\n' >old.pgn
ln -s old.pgn link.pgn
"$tool" convert --to descriptive -o link.pgn g.pgn 2>../err.txt || fail "convert -o a link: $(cat ../err.txt)"
[ -L link.pgn ] && grep -q '^1\. P-K4 P-K4 \*$' old.pgn || fail "convert -o a link: the link was replaced"
cd .. || exit 1
echo "command line: ok"

# Import: the first line says the notebook is new; the summary counts what had no place.
"$tool" import NB "$data/repertoire.pgn" >import.txt 2>import-err.txt || fail "import: $(cat import-err.txt)"
[ "$(head -1 import.txt)" = "new database NB created" ] || fail "first line: $(head -1 import.txt)"
grep -q "^2 games, 36 moves stored, 0 moves already present, 11 notes written, 0 games skipped$" import.txt ||
  fail "summary: $(cat import.txt)"
grep -q "^2 games kept, 0 games skipped as kept already$" import.txt || fail "games kept: $(cat import.txt)"
grep -q "^not kept (no place in a notebook): 2 \[%clk\] commands, 1 \[%eval\] commands$" import.txt ||
  fail "not kept: $(cat import.txt)"
"$tool" import NB "$data/repertoire.pgn" >again.txt 2>&1 || fail "second import failed"
grep -q "^new database" again.txt && fail "second import says the notebook is new"
grep -q "^0 games kept, 2 games skipped as kept already$" again.txt || fail "second import: $(cat again.txt)"
# Without the games, the tags and results are what has no place.
"$tool" import --no-games NB2 "$data/repertoire.pgn" >plain.txt 2>&1 || fail "import --no-games: $(cat plain.txt)"
grep -q "^not kept (no place in a notebook): 9 tags, 1 game results, 2 \[%clk\] commands, 1 \[%eval\] commands$" plain.txt ||
  fail "not kept without games: $(cat plain.txt)"
[ -e NB2.GMS ] && fail "import --no-games made games files"
# The kept games come back, and their counts for scripts.
"$tool" export --games NB >games.pgn 2>games-err.txt || fail "export --games: $(cat games-err.txt)"
[ "$(grep -c '^\[Event ' games.pgn)" = "$(grep -c '^\[Event ' "$data/repertoire.pgn")" ] ||
  fail "export --games: $(cat games.pgn)"
"$tool" games --json --moves "" NB >counts.json 2>&1 || fail "games: $(cat counts.json)"
grep -q '"games": 1, "wins": 1,' counts.json || fail "games: $(cat counts.json)"

# Export from a read-only notebook, which it leaves exactly as it was (a check that holds for
# root too, whom the permissions do not stop).
before=$(md5sum NB.*; stat -c '%n %Y' NB.*)
chmod a-w NB.* .
"$tool" export NB -o export.pgn 2>export-err.txt || fail "read-only export: $(cat export-err.txt)"
chmod u+w .
[ "$(md5sum NB.*; stat -c '%n %Y' NB.*)" = "$before" ] || fail "export changed the notebook"
grep -q '^\[FEN "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1"\]$' export.pgn || fail "the FEN game is not exported"
echo "import and export: ok"

if [ ! -d "$modules/chess.js" ] || [ ! -d "$modules/@mliebelt/pgn-parser" ] || ! command -v node >/dev/null; then
  echo "skipped: chess.js or @mliebelt/pgn-parser is not installed (scripts/install-deps.sh installs them)"
  exit 77
fi

cat >check.js <<'JS'
const fs = require('fs');
const modules = process.argv[2];
const { Chess } = require(modules + '/chess.js');
const { parse } = require(modules + '/@mliebelt/pgn-parser');
const games = (file) => parse(fs.readFileSync(file, 'utf8'), { startRule: 'games' });
let failures = 0;
const fail = (m) => { failures++; console.log(m); };
// chess.js plays every move of every line.
let played = 0;
const play = (moves, fen, where) => {
  const board = new Chess(fen);
  for (const m of moves) {
    const before = board.fen();
    for (const v of m.variations) play(v, before, where);
    let ok = null;
    try { ok = board.move(m.notation.notation, { strict: true }); } catch (e) { ok = null; }
    if (!ok) { fail(`${where}: chess.js refused ${m.notation.notation} at ${before}`); return; }
    played++;
  }
};
const exported = games(process.argv[4]);
for (const g of exported) play(g.moves, g.tags.FEN || undefined, process.argv[4]);
console.log(`chess.js played ${played} moves`);
// Same trees: moves, NAGs, comments (commands aside), variations in order.
const comment = (c) => (c || '').replace(/\[%[^\]]*\]/g, ' ').replace(/\s+/g, ' ').trim();
const same = (a, b, path) => {
  if (a.length !== b.length) { fail(`${path}: ${a.length} moves in the original, ${b.length} exported`); return; }
  a.forEach((m, i) => {
    const n = b[i], here = `${path} ${m.notation.notation}`;
    if (m.notation.notation !== n.notation.notation) fail(`${here}: exported ${n.notation.notation}`);
    if ((m.nag || []).join() !== (n.nag || []).join()) fail(`${here}: NAGs ${m.nag} became ${n.nag}`);
    if (comment(m.commentAfter) !== comment(n.commentAfter))
      fail(`${here}: comment "${comment(m.commentAfter)}" became "${comment(n.commentAfter)}"`);
    if (m.variations.length !== n.variations.length) fail(`${here}: ${m.variations.length} variations became ${n.variations.length}`);
    else m.variations.forEach((v, k) => same(v, n.variations[k], `${here} (${k + 1})`));
  });
};
const original = games(process.argv[3]);
if (original.length !== exported.length) fail(`${original.length} games in, ${exported.length} out`);
original.forEach((g, i) => exported[i] && same(g.moves, exported[i].moves, `game ${i + 1}:`));
process.exit(failures ? 1 : 0);
JS
node check.js "$modules" "$data/repertoire.pgn" export.pgn || fail "the export differs from the repertoire"
echo "1 passed, 0 failed"
