#!/usr/bin/env bash
# kly-pgn compact and the index of an import into a new notebook, from the command line: an import
# into a new notebook leaves its index built whole (ndxdump: sound, nearly every page full); a
# second import into it splits pages again; compact prints both indexes' shapes, leaves them sound
# and full, and the notebook exports and looks up exactly as before; a notebook another program
# holds is refused with one line and status 1, untouched; bad usage is status 2.
# Usage: pgn_compact.sh BUILD-DIR SOURCE-DIR
source "$(dirname "$0")/pgn_lib.bash" "$1" "$2"
ndxdump="$build/tools/ndxdump"
[ -x "$ndxdump" ] || fail "no ndxdump at $ndxdump"

fill_of() { "$ndxdump" "$1" | sed -n 's/.*, \([0-9.]*\)% full$/\1/p'; }
pages_of() { "$ndxdump" "$1" | sed -n 's/.* \([0-9]*\) pages in the tree.*/\1/p'; }

"$tool" import NB "$data/repertoire.pgn" >/dev/null 2>&1 || fail "first import"
"$ndxdump" NB.NDX | grep -q "^check: sound" || fail "NB.NDX unsound after the first import"
first=$(fill_of NB.NDX)
awk -v f="$first" 'BEGIN { exit !(f >= 90) }' || fail "the new notebook's index is $first% full"

"$tool" import NB "$data/games.pgn" >/dev/null 2>&1
"$ndxdump" NB.NDX | grep -q "^check: sound" || fail "NB.NDX unsound after the second import"
before_pages=$(pages_of NB.NDX)
"$tool" export NB > before.pgn 2>/dev/null
"$tool" lookup NB --moves "e4" > before.lookup 2>/dev/null

cp NB.NDX held.NDX
flock NB.DBF sleep 3 &
holder=$!
sleep 1
out=$("$tool" compact NB 2>&1); status=$?
wait "$holder"
[ "$status" -eq 1 ] || fail "compact of a held notebook: status $status"
[ "$out" = "kly-pgn: NB is open in another program" ] || fail "held: $out"
cmp -s NB.NDX held.NDX || fail "compact of a held notebook changed NB.NDX"

out=$("$tool" compact NB 2>&1) || fail "compact: $out"
echo "$out" | grep -q "^NB.NDX: [0-9]* levels, $before_pages pages .*; built whole: .* 100.0% full" ||
  echo "$out" | grep -q "^NB.NDX: [0-9]* levels, $before_pages pages .*; built whole: .* 9[0-9].[0-9]% full" ||
  fail "compact said: $out"
echo "$out" | grep -q "^NB.NTX: " || fail "compact said nothing of NB.NTX: $out"
"$ndxdump" NB.NDX | grep -q "^check: sound" || fail "NB.NDX unsound after compact"
"$ndxdump" NB.NTX | grep -q "^check: sound" || fail "NB.NTX unsound after compact"
[ "$(pages_of NB.NDX)" -le "$before_pages" ] || fail "compact made NB.NDX larger"
[ -e NB.NDX.clean ] && [ -e NB.NTX.clean ] || fail "no clean-close marks after compact"
[ ! -e NB.NDX.new ] || fail "NB.NDX.new left behind"
"$tool" export NB > after.pgn 2>/dev/null
"$tool" lookup NB --moves "e4" > after.lookup 2>/dev/null
cmp -s before.pgn after.pgn || fail "export differs after compact"
cmp -s before.lookup after.lookup || fail "lookup differs after compact"

"$tool" compact > /dev/null 2>&1; [ $? -eq 2 ] || fail "compact without NAME: not status 2"
"$tool" compact NB extra > /dev/null 2>&1; [ $? -eq 2 ] || fail "compact NB extra: not status 2"
"$tool" compact MISSING > /dev/null 2>&1; [ $? -eq 1 ] || fail "compact of a missing notebook: not status 1"
[ ! -e MISSING.DBF ] || fail "compact made a notebook"
echo "pgn_compact: compact and the first import's index are sound and full; export and lookup unchanged"
