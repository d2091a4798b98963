#!/usr/bin/env bash
# Moves entered with the mouse through kly-play (click:SQUARE, click:COL,ROW, drag:A-B), one case
# per row of the table below: each runs its key script on a fresh database and checks one row of
# the text grid of the last screen (--text). A click or a drag enters the move as typing its text
# would: the program's parser and matcher accept or refuse it, and the promotion question is asked.
# Usage: e2e_mouse.sh BUILD-DIR SOURCE-DIR
. "$(dirname "$0")/e2e_lib.bash" "$@"

# case NAME ROW COL TEXT, the key script on standard input: after the script, the text grid's row
# ROW from column COL must read TEXT.
case_() {
  local name=$1 row=$2 col=$3 text=$4
  rm -f db/*
  cat >"$name.keys"
  "$play" --dir db --keys "$name.keys" --text "$name.txt" >"$name.out" 2>&1 ||
    fail "$name: kly-play ended with status $?: $(cat "$name.out")"
  $py "$src/tests/scripts/e2e_check.py" grid "$name.txt" "$row" "$col" "$text" || fail "$name"
  echo "ok: $name"
}
open='"g" Enter "c" Down'
typed() { for m in "$@"; do printf 'Down "%s" Enter Enter ' "$m"; done; }

case_ "quiet move, click and click" 1 50 "   1  Nf3                     " <<KEYS
$open Down click:g1 click:f3 Enter F9
KEYS
case_ "capture, dragged" 3 50 "   3  exd5                    " <<KEYS
$open $(typed e4 d5 Nc3 Nf6) Down drag:e4-d5 Enter F9
KEYS
case_ "castling by the king two squares" 4 50 "   4  O-O         O-O         " <<KEYS
$open $(typed e4 e5 Nf3 Nf6 Bc4 Bc5) Down drag:e1-g1 Enter Down click:e8 click:h8 Enter F9
KEYS
case_ "castling refused while a piece stands between" 18 50 "O-O is not a valid            " <<KEYS
$open $(typed e4 e5 Nf3 Nc6 Bc4 Bc5 O-O) Down click:e8 click:h8
KEYS
case_ "en passant" 3 50 "   3  exd6ep                  " <<KEYS
$open $(typed e4 a6 e5 d5) Down click:e5 click:d6 Enter F9
KEYS
case_ "promotion, answered with a piece" 5 50 "   5  gxh8                    " <<KEYS
$open $(typed h4 g5 hxg5 h6 gxh6 Bg7 hxg7 e6) Down drag:g7-h8 "q" Enter "Q" Enter Enter F9
KEYS
rows g.DBF | grep -qF "|PxR|gxh8|P|r|00600|" || fail "promotion: no row of gxh8 with the queen's flag: $(rows g.DBF)"
case_ "a move two knights can make names its knight" 3 50 "   3  Nbd2                    " <<KEYS
$open $(typed Nf3 e5 d3 e4) Down click:b1 click:d2 Enter F9
KEYS
case_ "a knight's click the matcher refuses" 18 50 "Ng1g3 is not a valid          " <<KEYS
$open Down drag:g1-g3
KEYS
case_ "a pawn sent too far is refused" 18 50 "P/2-K5 is not a valid         " <<KEYS
$open Down click:e2 click:e5
KEYS
case_ "clicks on the turned board, by square and by cell" 2 50 "   2  N-KB3                   " <<KEYS
"g" Enter "c" F10 Down Down click:e2 click:e4 Enter Down click:g8 click:f6 Enter
Down click:9,2 click:16,7 Enter
KEYS
case_ "a click on the move list goes to the move" 0 50 " Alternate Moves (#1 Black)   " <<KEYS
$open $(typed e4 e5 Nf3) click:68,1 Enter
KEYS
case_ "alternates: a click selects, a second click takes it" 1 50 "   1  P-Q4                    " <<KEYS
$open $(typed e4) Enter Down "d4" Enter Up click:68,1 click:68,1
KEYS
case_ "a click on the picked piece puts it back" 1 50 "      P-K4                    " <<KEYS
$open Down click:g1 click:g1 click:f3 "e4" Enter
KEYS
echo "mouse entry passed"
