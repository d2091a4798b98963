#!/usr/bin/env bash
# The real window: starts kly under a private Xvfb server (no window manager), checks that the
# window shows the same picture as kly-play's screenshot of the same moment (the starting position
# with its labels and the banner); at 1000 x 750, where the screen's cells fall on half window
# pixels in turn, types letters with blanks between them and checks that every copy of a glyph has
# the same stroke widths (window_strokes.py); types a database name, Enter, F10 and F1 and checks
# the window after each against kly-play given the same keys; Alt-Enter must cover the whole
# display and a second Alt-Enter bring the window back to its place and size; a resized window
# must keep the 4:3 picture with black borders; two clicks on the turned board must enter e4 as
# kly-play's click:e2 click:e4 does; a note typed with accented letters must show as kly-play's
# and reach the notes table in code page 437; then Esc twice must end kly with status 0. A second
# run is ended by closing its window, which must end it the same way. Without a display, kly must
# say so in one line.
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
for tool in Xvfb xdotool xmodmap xwd python3; do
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

# kly-play's pictures of the moments the window is checked at: the start, letters typed at the
# name prompt, a new database "games" opened (Home, typed text, Enter, and "c" to create it), the
# board turned (F10), the help lines (F1), e4 entered with the mouse at the move prompt.
mkdir "$work/db-play"
letters='e  e  e  e  1  1  1  1'
(cd "$work" && "$play" --dir db-play shot:start "\"$letters\"" shot:strokes Home '"games"' Enter \
  '"c"' shot:opened F10 shot:turned F1 shot:help Down Down click:e2 click:e4 shot:mouse Enter F8 \
  '"Réti: ½ ça"' Esc shot:accents Esc Esc) || fail "kly-play failed"
for shot in start strokes opened turned help mouse accents; do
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
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(tail -n 3 "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY
export SDL_VIDEODRIVER=x11

# The accented letters get keys of their own before any window opens. Without them xdotool maps a
# spare key for each letter just before pressing it, and a program that reads the key before it
# has read the new keyboard map sees no letter at all.
spare=$(xmodmap -pke | awk 'NF == 3 && $1 == "keycode" {print $2}' | tail -n 3)
read -r key1 key2 key3 <<<"$(echo $spare)"
[ -n "$key3" ] || fail "the X server has no three spare keys"
xmodmap -e "keycode $key1 = eacute Eacute" -e "keycode $key2 = onehalf onehalf" \
  -e "keycode $key3 = ccedilla Ccedilla" || fail "cannot give the accented letters keys"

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

# The window's place and size as "X,Y WxH".
geometry() {
  xwininfo -id "$window" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /Width:/ {w = $NF} /Height:/ {h = $NF} END {print x "," y " " w "x" h}'
}
# Waits up to 5 s for the window to take a place and size.
has_geometry() {
  for _ in $(seq 50); do
    [ "$(geometry)" = "$1" ] && return 0
    sleep 0.1
  done
  echo "the window is at $(geometry), not $1"
  return 1
}
# Clicks at a pixel of the 640 x 350 screen, found in the window's 4:3 picture.
click_screen() {
  local size at
  size=$(geometry | cut -d' ' -f2)
  at=$(python3 -c "
w, h = map(int, '$size'.split('x'))
s = min(w / 640.0, h / 480.0)
print(int((w - 640 * s) / 2 + ($1 + 0.5) * s), int((h - 480 * s) / 2 + ($2 + 0.5) * s * 480 / 350))")
  timeout 5 xdotool mousemove --window "$window" $at click 1
}

start_kly
matches "$work/start.png" || fail "the window does not show the starting screen"
timeout 5 xdotool mousemove --window "$window" 100 100 windowfocus --sync "$window" 2>/dev/null
timeout 5 xdotool windowsize "$window" 1000 750
has_geometry "$(geometry | cut -d' ' -f1) 1000x750" || fail "the window cannot be resized"
timeout 10 xdotool type --delay 50 "$letters"
matches "$work/strokes.png" || fail "the window does not show the letters typed"
xwd -id "$window" -silent >"$work/strokes.xwd" || fail "cannot take the window's picture"
python3 "$src/tests/scripts/window_strokes.py" "$work/strokes.xwd" "$work/strokes.png" \
  "$work/strokes.txt" || fail "copies of one glyph are drawn with different stroke widths"
timeout 5 xdotool key --clearmodifiers Home
timeout 10 xdotool type --delay 50 games
timeout 5 xdotool key --clearmodifiers Return
timeout 5 xdotool type --delay 50 c
matches "$work/opened.png" || fail "the window does not show the database opened"
timeout 5 xdotool key --clearmodifiers F10
matches "$work/turned.png" || fail "the window does not show the board turned after F10"
timeout 5 xdotool key --clearmodifiers F1
matches "$work/help.png" || fail "the window does not show the help lines after F1"

# Alt-Enter and back, without a window manager.
windowed=$(geometry)
timeout 5 xdotool key --clearmodifiers alt+Return
has_geometry "0,0 1280x1024" || fail "Alt-Enter did not cover the display"
matches "$work/help.png" || fail "the full screen does not show the screen"
timeout 5 xdotool key --clearmodifiers alt+Return
has_geometry "$windowed" || fail "a second Alt-Enter did not bring the window back"
matches "$work/help.png" || fail "the window does not show the screen after full screen"

# A window of another shape: the 4:3 picture in the middle, black borders around it.
timeout 5 xdotool windowsize "$window" 1100 700
has_geometry "$(geometry | cut -d' ' -f1) 1100x700" || fail "the window cannot be resized"
matches "$work/help.png" || fail "the resized window does not show the screen with black borders"

# The mouse: Down Down reach the move prompt; a click on e2 and one on e4 of the turned board
# (e2 is drawn at 176,68 and e4 at 176,140 with Black at the bottom) enter e4.
timeout 5 xdotool key --clearmodifiers Down
sleep 0.3
timeout 5 xdotool key --clearmodifiers Down
sleep 0.5
click_screen 176 68
sleep 0.3
click_screen 176 140
matches "$work/mouse.png" || fail "two clicks on the board did not enter e4 as kly-play's do"
timeout 5 xdotool key --clearmodifiers Return F8
timeout 10 xdotool type --delay 80 'Réti: ½ ça'
timeout 5 xdotool key --clearmodifiers Escape
matches "$work/accents.png" || fail "the window does not show the note typed with accents"
for _ in 1 2; do
  timeout 5 xdotool key --clearmodifiers Escape
  sleep 0.5
done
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
