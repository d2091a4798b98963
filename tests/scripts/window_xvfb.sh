#!/usr/bin/env bash
# The real window: starts kly under a private Xvfb server, checks that the window shows the same
# picture as kly-play's screenshot of the same moment (the starting position with its labels and
# the banner), types a database name, Enter, F10 and F1 and checks the window after each against
# kly-play given the same keys, plays e4 and types a note with accented letters (they must reach
# the notes table in code page 437), then sends Esc twice and expects kly to end with status 0; a
# second run is ended by closing its window, which must end it the same way. Without a display,
# kly must say so in one line.
# Usage: window_xvfb.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd) || exit 1
src=$(cd "${2:?source dir}" && pwd) || exit 1
kly=$build/src/app/kly
play=$build/src/app/kly-play
compare="python3 $src/tests/scripts/window_compare.py"

skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

[ -x "$play" ] || fail "no kly-play in $build"
[ -x "$kly" ] || skip "kly was not built (KLY_SDL is off)"
missing=""
for tool in Xvfb xdotool xwd python3; do
  command -v "$tool" >/dev/null || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  [ "${KLY_SANITIZE:-0}" = 1 ] && skip "missing$missing"
  fail "missing$missing (scripts/install-deps.sh installs them)"
fi
# The X and SDL libraries are not ours: their leaks are not this test's business.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

work=$(mktemp -d)
xvfb_pid=""
kly_pid=""
cleanup() {
  [ -n "$kly_pid" ] && kill "$kly_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/db"

# kly-play's pictures of the moments the window is checked at: the start, a new database "games"
# opened (typed text, Enter, and "c" to create it), the board turned (F10), the help lines (F1).
mkdir "$work/db-play"
(cd "$work" && "$play" --dir db-play shot:start '"games"' Enter '"c"' shot:opened F10 shot:turned \
  F1 shot:help Down Down '"e4"' Enter Enter F8 '"Réti: ½ ça"' Esc shot:accents Esc Esc) ||
  fail "kly-play failed"
for shot in start opened turned help accents; do
  [ -f "$work/$shot.png" ] || fail "kly-play wrote no $shot.png"
done

# Without a display kly says so in one line that points to kly-play, and fails.
(cd "$work/db" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 10 "$kly") \
  >"$work/nodisplay.out" 2>"$work/nodisplay.err"
status=$?
if [ "$status" -eq 124 ]; then
  echo "note: kly found a console display here; the no-display check is left out"
else
  [ "$status" -ne 0 ] || fail "kly without a display ended with status 0"
  [ "$(wc -l <"$work/nodisplay.err")" -eq 1 ] && grep -q 'kly-play' "$work/nodisplay.err" ||
    fail "kly without a display did not say so in one line: $(cat "$work/nodisplay.err")"
  echo "without a display: $(cat "$work/nodisplay.err")"
fi

# A private X server on a free display number.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(tail -n 3 "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY
export SDL_VIDEODRIVER=x11

# Starts kly in the database folder and waits for its window.
start_kly() {
  (cd "$work/db" && exec "$kly") >"$work/kly.log" 2>&1 &
  kly_pid=$!
  window=""
  for _ in $(seq 150); do
    window=$(timeout 5 xdotool search --name '^KLY$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && return 0
    kill -0 "$kly_pid" 2>/dev/null || fail "kly ended early: $(cat "$work/kly.log")"
    sleep 0.1
  done
  fail "no KLY window appeared"
}

# Waits up to 10 s for kly to end and expects status 0.
expect_clean_end() {
  local status=""
  for _ in $(seq 100); do
    if ! kill -0 "$kly_pid" 2>/dev/null; then
      wait "$kly_pid"
      status=$?
      break
    fi
    sleep 0.1
  done
  [ -n "$status" ] || fail "kly did not end $1"
  kly_pid=""
  [ "$status" -eq 0 ] || fail "kly ended with status $status $1: $(cat "$work/kly.log")"
}

# Compares the window with a picture, trying for a while: the window shows the screen the next
# time the program waits for a key.
matches() {
  local last=""
  for _ in $(seq 20); do
    if timeout 10 xwd -id "$window" -silent >"$work/window.xwd" 2>/dev/null; then
      last=$(timeout 60 $compare "$work/window.xwd" "$1" 2>&1) && { echo "$last"; return 0; }
    fi
    sleep 0.5
  done
  echo "$last"
  return 1
}

start_kly
matches "$work/start.png" || fail "the window does not show the starting screen"
timeout 5 xdotool mousemove --window "$window" 100 100 windowfocus --sync "$window" 2>/dev/null
timeout 10 xdotool type --delay 50 games
timeout 5 xdotool key --clearmodifiers Return
timeout 5 xdotool type --delay 50 c
matches "$work/opened.png" || fail "the window does not show the database opened"
timeout 5 xdotool key --clearmodifiers F10
matches "$work/turned.png" || fail "the window does not show the board turned after F10"
timeout 5 xdotool key --clearmodifiers F1
matches "$work/help.png" || fail "the window does not show the help lines after F1"
timeout 5 xdotool key --clearmodifiers Down Down
timeout 10 xdotool type --delay 50 e4
timeout 5 xdotool key --clearmodifiers Return Return F8
timeout 10 xdotool type --delay 80 'Réti: ½ ça'
timeout 5 xdotool key --clearmodifiers Escape
matches "$work/accents.png" || fail "the window does not show the note typed with accents"
timeout 5 xdotool key --clearmodifiers Escape
sleep 0.5
timeout 5 xdotool key --clearmodifiers Escape
expect_clean_end "after Esc"
# The letters typed through the keyboard layout reached the notes table in code page 437.
/usr/bin/python3 "$src/tests/scripts/e2e_check.py" rows "$work/db/games.TXT" >"$work/notes.txt" ||
  fail "cannot read the notes table (python3-dbfread)"
grep -q 'Réti: ½ ça' "$work/notes.txt" ||
  fail "the typed note is not in the notes table: $(cat "$work/notes.txt")"

# Closing the window ends the program through its own end path, as Esc does.
start_kly
matches "$work/start.png" || fail "the second window does not show the starting screen"
timeout 10 python3 "$src/tests/scripts/window_close.py" "$window" || fail "cannot ask the window to close"
expect_clean_end "after its window was closed"
echo "window test passed"
