#!/usr/bin/env bash
# kly-pgn against an independent reader: chess.js (pinned, installed from the npm registry by
# scripts/install-deps.sh into .deps/npm) reads every file that export and convert write, plays every move of every
# line, variations included, and checks that each move text is exactly its own standard text.
# Also the tool's refusals: a missing database, an unreadable file, a damaged database.
# Usage: pgn_chessjs.sh <build-dir> <source-dir>
. "$(dirname "$0")/pgn_lib.bash" "$@"

# The refusals come first: they need no npm.
"$tool" export NONE >out.txt 2>err.txt && fail "export of a missing database succeeded"
grep -q "no database NONE" err.txt || fail "missing database message: $(cat err.txt)"
"$tool" import DB nosuchfile.pgn >out.txt 2>err.txt && fail "import of a missing file succeeded"
grep -q "cannot read nosuchfile.pgn" err.txt || fail "unreadable file message: $(cat err.txt)"
[ -e DB.DBF ] && fail "an unreadable file still created the database"
"$tool" import BAD "$data/games.pgn" >/dev/null 2>&1
[ $? -eq 1 ] || fail "import of a file with an illegal move did not exit 1"
[ -e BAD.DBF ] || fail "import did not create the database"
printf 'garbage' | dd of=BAD.DBF bs=1 seek=0 conv=notrunc status=none
"$tool" export BAD >out.txt 2>err.txt && fail "export of a damaged database succeeded"
grep -q "cannot open database BAD" err.txt || fail "damaged database message: $(cat err.txt)"
"$tool" import BAD "$data/games.pgn" >out.txt 2>err.txt && fail "import into a damaged database succeeded"
"$tool" frobnicate >/dev/null 2>&1; [ $? -eq 2 ] || fail "bad usage did not exit with 2"
echo "refusals: ok"

# The files to check.
"$tool" import NB "$data/games.pgn" "$data/descriptive.pgn" >import.txt 2>import-err.txt
[ $? -eq 1 ] || fail "import: $(cat import-err.txt)"
grep -q "^10 games, .* 0 games skipped$" import.txt || fail "summary: $(cat import.txt)"
grep -q "games.pgn:49: 2. Ke3: not a legal move; 2 moves of this game stored" import-err.txt ||
  fail "stopped line: $(cat import-err.txt)"
"$tool" export NB -o export.pgn 2>/dev/null || fail "export failed"
"$tool" convert --to algebraic "$data/descriptive.pgn" -o converted.pgn 2>convert-err.txt || fail "convert failed"
[ -s convert-err.txt ] && fail "convert: $(cat convert-err.txt)"
"$tool" convert --to descriptive "$data/games.pgn" -o desc.pgn 2>/dev/null
[ $? -eq 1 ] || fail "convert of a file with an illegal move did not exit 1"
"$tool" convert --to algebraic desc.pgn -o back.pgn 2>/dev/null || fail "convert back failed"

if [ ! -d "$modules/chess.js" ] || ! command -v node >/dev/null; then
  echo "skipped: chess.js is not installed (scripts/install-deps.sh installs it)"
  exit 77
fi

cat >check.js <<'JS'
const fs = require('fs');
const { Chess } = require(process.argv[2] + '/chess.js');
let failures = 0;
for (const file of process.argv.slice(3)) {
  const text = fs.readFileSync(file, 'utf8');
  let i = 0, moves = 0, games = 0, gameStart = 0, inMoves = false;
  let line = { chess: new Chess(), before: null };
  const stack = [];
  const endGame = (end) => {
    const chunk = text.slice(gameStart, end);
    try { new Chess().loadPgn(chunk); } catch (e) { failures++; console.log(`${file}: loadPgn refused a game: ${e.message}`); }
    games++; gameStart = end; inMoves = false;
    line = { chess: new Chess(), before: null }; stack.length = 0;
  };
  while (i < text.length) {
    const c = text[i];
    if (/\s/.test(c)) { i++; continue; }
    if (c === '[') { if (inMoves) endGame(i); i = text.indexOf(']', i) + 1; continue; }
    inMoves = true;
    if (c === '{') { i = text.indexOf('}', i) + 1; continue; }
    if (c === ';') { const e = text.indexOf('\n', i); i = e < 0 ? text.length : e; continue; }
    if (c === '(') { stack.push(line); line = { chess: new Chess(line.before), before: null }; i++; continue; }
    if (c === ')') { line = stack.pop(); i++; continue; }
    let j = i;
    while (j < text.length && !/[\s(){};]/.test(text[j])) j++;
    let word = text.slice(i, j);
    i = j;
    if (['1-0', '0-1', '1/2-1/2', '*'].includes(word)) { endGame(i); continue; }
    if (word.startsWith('$')) continue;
    word = word.replace(/^\d+\.+/, '');
    if (word === '') continue;
    const before = line.chess.fen();
    let m = null;
    try { m = line.chess.move(word, { strict: true }); } catch (e) { m = null; }
    if (!m) { failures++; console.log(`${file}: move ${word} refused at ${before}`); break; }
    if (m.san !== word) { failures++; console.log(`${file}: ${word} written, standard text is ${m.san}`); }
    line.before = before;
    moves++;
  }
  console.log(`${file}: chess.js played ${moves} moves in ${games} games`);
  if (moves === 0) failures++;
}
process.exit(failures ? 1 : 0);
JS
node check.js "$modules" export.pgn converted.pgn back.pgn || fail "chess.js refused what kly-pgn wrote"
echo "1 passed, 0 failed"
