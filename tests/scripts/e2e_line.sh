#!/usr/bin/env bash
# Playing through a line with kly-play on a real database: moves typed in both notations and
# stored with both texts, F9 twice, stepping back and forth across the scrolling boundary (the
# heading comes back), Space and Up on the board, a result word ending the line, and entry 199 as
# the last one. Checks the text grid, the board's pixels and the rows of the moves table.
# Usage: e2e_line.sh BUILD-DIR SOURCE-DIR
. "$(dirname "$0")/e2e_lib.bash" "$@"
has_row() {
  rows "$1" >rows.txt
  grep -qxF -- "$2" rows.txt || fail "no row [$2] in $1: $(cat rows.txt)"
}
start='rnbqkbnrpppppppp                                PPPPPPPPRNBQKBNR'
heading='      ----------  ----------  '

# --- both notations: descriptive (in either case) and algebraic, each stored with both texts
run notation <<'KEYS'
"line" Enter "C" Down
Down "P-K4" Enter Enter  Down "e5" Enter Enter  Down "n-kb3" Enter Enter  Down "Nc6" Enter Enter
shot:desc F9 shot:alg F9 shot:desc2
KEYS
grid desc.txt 0 50 "$heading"
grid desc.txt 1 50 "   1  P-K4        P-K4        "
grid desc.txt 2 50 "   2  N-KB3       N-QB3       "
grid alg.txt 1 50 "   1  e4          e5          "
grid alg.txt 2 50 "   2  Nf3         Nc6         "
grid desc2.txt 2 50 "   2  N-KB3       N-QB3       "
has_row line.DBF "$start|W|55|41|P-K4|e4|P||00000|00000"
has_row line.DBF "rnbqkbnrpppppppp                    P           PPPP PPPRNBQKBNR|B|23|37|P-K4|e5|p||00000|00000"
has_row line.DBF "rnbqkbnrpppp ppp            p       P           PPPP PPPRNBQKBNR|W|61|4c|N-KB3|Nf3|N||00000|00000"
[ "$(rows line.DBF | wc -l)" -eq 6 ] || fail "notation: not 2 header rows and 4 moves"

# --- a line of moves 1-9 and White's 10th: down past the scrolling boundary and back
rm -f db/*
run scroll <<'KEYS'
"line" Enter "C" Down
Down "e4" Enter Enter   Down "e5" Enter Enter   Down "Nf3" Enter Enter  Down "Nc6" Enter Enter
Down "Bb5" Enter Enter  Down "a6" Enter Enter   Down "Ba4" Enter Enter  Down "Nf6" Enter Enter
Down "O-O" Enter Enter  Down "Be7" Enter Enter  Down "Re1" Enter Enter  Down "b5" Enter Enter
Down "Bb3" Enter Enter  Down "d6" Enter Enter   Down "c3" Enter Enter   Down "O-O" Enter Enter
Down "h3" Enter Enter   Down "Nb8" Enter Enter  Down "d4" Enter Enter
shot:end
Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up shot:first
Up shot:heading
Down Down Down Down Down Down Down Down Down Down Down Down shot:white6
Down shot:white7
KEYS
grid end.txt 0 50 "   4  B-R4        N-B3        "
grid end.txt 6 50 "  10  P-Q4                    "
grid first.txt 0 50 "   1  P-K4        P-K4        "
grid heading.txt 0 50 "$heading"
grid heading.txt 17 51 "KLY Chess Notebook 1.02"
grid white6.txt 0 50 "$heading"
grid white7.txt 0 50 "   1  P-K4        P-K4        "
grid white7.txt 6 50 "   7  B-N3        P-Q3        "

# --- Space shows the move taken back, twice shows it made; Up after Space steps back to a
# board with the previous move made
rm -f db/*
run space <<'KEYS'
"line" Enter "C" Down
Down "e4" Enter Enter  shot:after1  Down "e5" Enter Enter  shot:after2
Space shot:back2  Space shot:again2  Space Up shot:up1
KEYS
[ "$(board back2)" = "$(board after1)" ] || fail "Space: the board does not show the move taken back"
[ "$(board again2)" = "$(board after2)" ] || fail "Space twice: the board does not show the move made"
[ "$(board up1)" = "$(board after1)" ] || fail "Space, Up: the board is not after White's first move"
grid up1.txt 1 50 "   1  P-K4        P-K4        "

# --- a result word ends the line: shown by its word in both notations, Down does nothing
rm -f db/*
run result <<'KEYS'
"line" Enter "C" Down
Down "e4" Enter Enter  Down "resigns" Enter Enter  shot:res  F9 shot:resalg
Down shot:after  Space shot:after2
KEYS
grid res.txt 1 50 "   1  P-K4        RESIGNS     "
grid resalg.txt 1 50 "   1  e4          RESIGNS     "
cmp -s after.txt resalg.txt || fail "Down on a result entry changed the screen"
[ "$(board after2)" = "$(board resalg)" ] || fail "Space on a result entry changed the board"
rows line.DBF >rows.txt
grep -q "|B|..|..|RESIGNS||||00020|00000$" rows.txt || fail "no RESIGNS row: $(cat rows.txt)"

# --- entry 199 is the last: four knight moves come back to the start, after which every
# position has its one stored move, taken at once by Down, up to Black's 99th move
rm -f db/*
{
  echo '"line" Enter "C" Down'
  echo 'Down "Nf3" Enter Enter  Down "Nf6" Enter Enter  Down "Ng1" Enter Enter  Down "Ng8" Enter Enter'
  for _ in $(seq 194); do echo Down; done
  echo 'shot:last Down Down shot:still'
} | run last
grid last.txt 6 50 "  99  N-KB3       N-KB3       "
grid last.txt 0 50 "  93  N-KB3       N-KB3       "
cmp -s last.txt still.txt || fail "Down on entry 199 changed the screen"
[ "$(rows line.DBF | wc -l)" -eq 6 ] || fail "last: not 2 header rows and 4 moves: $(rows line.DBF)"

echo "e2e_line: all scenarios passed"
