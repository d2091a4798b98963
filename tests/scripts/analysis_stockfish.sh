#!/usr/bin/env bash
# Alt-E with Debian's stockfish as the analysis program, through kly-play: a mate in one is found and shown
# from White's side with the mating move in the notation shown and the depth it was seen at; the
# checkmate after it is said in words; a key stops a search given ten
# minutes; a missing analysis program and a missing ENGINE line each give their one-line message. Skipped
# (exit 77) when stockfish is not installed.
# Usage: analysis_stockfish.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd) || exit 1
play=$build/src/app/kly-play
program=/usr/games/stockfish
fail() { echo "FAIL: $*"; exit 1; }
[ -x "$play" ] || fail "no kly-play in $build"
if [ ! -x "$program" ]; then
  echo "SKIP: $program is not installed (scripts/install-deps.sh installs it)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir db

# Row N (1-25) of a shot's text grid.
row() { sed -n "$2p" "$1.txt"; }
# kly-play on db/ with the key script given as one argument.
play_keys() { printf '%s\n' "$1" >keys.txt; "$play" --dir db --keys keys.txt >/dev/null 2>&1; }

# 1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6: White mates with 4. Qxf7.
line='"GAME" Enter "C" Down Down "e4" Enter Enter'
for m in e5 Bc4 Nc6 Qh5 Nf6; do line="$line Down \"$m\" Enter Enter"; done

printf 'ENGINE = %s\nENGINETIME = 1000\nDISPLAYNOTATION = ENGLISHALGEBRAIC\n' "$program" >db/KLY.CFG
play_keys "$line Alt-E pause shot:mate Esc" || fail "mate: kly-play failed"
row mate 24 | grep -q "^Engine (White's view): +M1  depth [0-9]" || fail "mate: evaluation row: $(row mate 24)"
row mate 25 | grep -q "^4\. Qxf7" || fail "mate: line row: $(row mate 25)"
# Stockfish goes on to depth 245 once it has proved the mate; the depth shown is the ply it saw.
depth=$(row mate 24 | sed -n 's/.*depth \([0-9]*\).*/\1/p')
[ -n "$depth" ] && [ "$depth" -le 10 ] || fail "mate: depth $depth shown for a mate in one: $(row mate 24)"

# After 4. Qxf7 Black is checkmated: said in words, with or without the engine.
play_keys "$line Down \"Qxf7\" Enter Enter Alt-E shot:mated Esc" || fail "mated: kly-play failed"
row mated 24 | grep -q "^Checkmate: Black is mated, White wins" || fail "mated: $(row mated 24)"

# The same position in descriptive notation, asked on the alternates screen of Black's last move
# with that move taken back (Black to move; White's view of Black's best is still positive).
printf 'ENGINE = %s\nENGINETIME = 300\n' "$program" >db/KLY.CFG
play_keys '"GAME" Enter Down Down Down Down Down Down Down Enter Space Alt-E pause shot:alt Esc Esc' ||
  fail "alternates: kly-play failed"
row alt 24 | grep -Eq "^Engine \(White's view\): [-+]" || fail "alternates: evaluation row: $(row alt 24)"
row alt 25 | grep -Eq "^3\.\.\. [A-Z]" || fail "alternates: line row: $(row alt 25)"

# A key stops a search given ten minutes.
printf 'ENGINE = %s\nENGINETIME = 600000\n' "$program" >db/KLY.CFG
start=$(date +%s)
timeout 120 "$play" --dir db '"GAME"' Enter Alt-E Space shot:stopped Esc >/dev/null 2>&1 || fail "stop: kly-play failed or hung"
[ $(( $(date +%s) - start )) -lt 60 ] || fail "stop: the search was not stopped by the key"
row stopped 24 | grep -q "^Engine (White's view): " || fail "stop: evaluation row: $(row stopped 24)"
row stopped 25 | grep -Eq "^1\. (P-|N-)[A-Z]+[34]" || fail "stop: no best move: $(row stopped 25)"

# No analysis program to be had: one line, the board and panes unchanged.
printf 'ENGINE = /nonexistent/stockfish\n' >db/KLY.CFG
"$play" --dir db '"GAME"' Enter shot:before Alt-E shot:missing Esc >/dev/null 2>&1 || fail "missing: kly-play failed"
row missing 24 | grep -q "^The engine cannot be started: /nonexistent/stockfish: No such file or directory" ||
  fail "missing: $(row missing 24)"
[ "$(head -22 missing.txt)" = "$(head -22 before.txt)" ] || fail "missing: more than the message rows changed"
rm db/KLY.CFG
"$play" --dir db '"GAME"' Enter Alt-E shot:none Esc >/dev/null 2>&1 || fail "none: kly-play failed"
row none 24 | grep -q "^No engine: put ENGINE = <path of a UCI engine> in KLY.CFG" || fail "none: $(row none 24)"
echo "analysis_stockfish: ok"
