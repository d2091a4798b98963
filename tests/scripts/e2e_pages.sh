#!/usr/bin/env bash
# More first moves than the alternates pane holds, typed through kly-play: all twenty are stored,
# the pane pages 12 at a time with its page mark, the 20th is reached on page 2, gets a note typed
# with accents (UTF-8 in the key script, code page 437 in the notes table) and is accepted.
# Usage: e2e_pages.sh BUILD-DIR SOURCE-DIR
. "$(dirname "$0")/e2e_lib.bash" "$@"

# --- the twenty first moves typed in the alternates screen, each after a Down past the last one
run typed <<'KEYS'
"pages" Enter "C" Down Down "e4" Enter
Down "d4" Enter Down "c4" Enter Down "Nf3" Enter Down "g3" Enter Down "b3" Enter
Down "f4" Enter Down "Nc3" Enter Down "b4" Enter Down "e3" Enter Down "d3" Enter
Down "c3" Enter shot:twelve Down "a3" Enter shot:thirteen Down "h3" Enter Down "a4" Enter
Down "g4" Enter Down "h4" Enter Down "f3" Enter Down "Na3" Enter Down "Nh3" Enter
shot:twenty Down "Nh3" Enter shot:again Esc
KEYS
grid twelve.txt 0 50 " Alternate Moves (#1 White)   "
grid twelve.txt 1 50 "     *P-K4        P-Q4        "  # "*": the main line, stored first
grid twelve.txt 6 50 "      P-Q3        P-QB3       "
grid thirteen.txt 1 50 "2/2   P-QR3                   "
grid thirteen.txt 2 50 "                              "
grid twenty.txt 1 50 "2/2   P-QR3       P-KR3       "
grid twenty.txt 4 50 "      N-QR3       N-KR3       "
grid again.txt 4 50 "      N-QR3       N-KR3       "
[ "$($py "$src/tests/scripts/e2e_check.py" count db/pages.DBF)" -eq 22 ] \
  || fail "typed: not 20 moves and the two header rows in pages.DBF"

# --- reopened, the pane lists them in key order; Down 19 times reaches the 20th (g1-h3) on page 2
run reach <<'KEYS'
"pages" Enter Down Down shot:first
Down Down Down Down Down Down Down Down Down Down Down shot:last_of_one Down shot:page_two
Down Down Down Down Down Down Down shot:twentieth
F8 "Amar: très rare, ½ point à Ñ" Esc Enter shot:accepted
KEYS
grid first.txt 1 50 "1/2   P-QR4       P-QR3       "
grid last_of_one.txt 6 50 "      P-KB4       P-KB3       "
grid page_two.txt 1 50 "2/2   P-KN4       P-KN3       "
grid twentieth.txt 4 50 "      N-KB3       N-KR3       "
grid accepted.txt 1 50 "   1  N-KR3                   "
grid accepted.txt 8 50 "Amar: très rare, ½ point à Ñ  "

# --- the note is in the notes table in code page 437 and comes back with the move on page 2
rows pages.TXT >notes.txt
grep -q "Amar: très rare, ½ point à Ñ" notes.txt || fail "note not stored in code page 437: $(cat notes.txt)"
run back <<'KEYS'
"pages" Enter Down Down
Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down
shot:shown Esc
KEYS
grid shown.txt 8 50 "Amar: très rare, ½ point à Ñ  "

echo "e2e_pages: all scenarios passed"
