#!/usr/bin/env bash
# The window under a window manager (openbox on a private Xvfb server, 1280 x 1024): the first
# window, frame included, lies on the display with its inside 4:3; Alt-Enter asks the window
# manager for full screen, which covers the whole display and shows the screen; a second Alt-Enter
# brings the window back to the very place and size it had, three times over (no drift by the
# title bar's height). Skipped (exit 77) when openbox is not installed.
# Usage: window_manager.sh BUILD_DIR SOURCE_DIR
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
command -v openbox >/dev/null || skip "no window manager to test under (scripts/install-deps.sh installs openbox)"
for tool in Xvfb xdotool xprop xwininfo xwd python3; do
  command -v "$tool" >/dev/null || fail "missing $tool (scripts/install-deps.sh installs it)"
done
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
kly_pid=""
cleanup() {
  [ -n "$kly_pid" ] && kill "$kly_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/db" "$work/db-play"
(cd "$work" && "$play" --dir db-play shot:start Esc) >/dev/null 2>&1 || fail "kly-play failed"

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

# The window manager, and a wait until it has claimed the screen.
openbox >"$work/wm.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
  fail "openbox did not start: $(tail -n 3 "$work/wm.log")"

(cd "$work/db" && exec "$kly") >"$work/kly.log" 2>&1 &
kly_pid=$!
window=""
for _ in $(seq 150); do
  window=$(timeout 5 xdotool search --name '^KLY$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$kly_pid" 2>/dev/null || fail "kly ended early: $(cat "$work/kly.log")"
  sleep 0.1
done
[ -n "$window" ] || fail "no KLY window appeared"

# The window's inside as "X,Y WxH", and its frame as "LEFT RIGHT TOP BOTTOM".
geometry() {
  xwininfo -id "$window" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /Width:/ {w = $NF} /Height:/ {h = $NF} END {print x "," y " " w "x" h}'
}
frame() { xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ','; }
has_geometry() {
  for _ in $(seq 50); do
    [ "$(geometry)" = "$1" ] && return 0
    sleep 0.1
  done
  echo "the window is at $(geometry), not $1"
  return 1
}
# Tried for up to 30 s: on a loaded machine the first frame may be late.
matches() {
  local last="the window could not be read (xwd)"
  for _ in $(seq 60); do
    if timeout 10 xwd -id "$window" -silent >"$work/window.xwd" 2>/dev/null; then
      last=$(timeout 60 $compare "$work/window.xwd" "$1" 2>&1) && { echo "$last"; return 0; }
    fi
    sleep 0.5
  done
  echo "$last"
  return 1
}

matches "$work/start.png" || fail "the window does not show the starting screen"
# The first window settles once framed; its frame lies on the display.
sleep 1
read -r left right top bottom <<<"$(frame)"
[ -n "${bottom:-}" ] || fail "the window manager gave the window no frame"
[ "$top" -gt 0 ] || fail "the window has no title bar to test with (frame $left $right $top $bottom)"
first=$(geometry)
read -r x y w h <<<"$(echo "$first" | tr ',x' '  ')"
echo "first window: inside $first, frame $left $right $top $bottom"
[ $((x - left)) -ge 0 ] && [ $((y - top)) -ge 0 ] || fail "the frame starts off the display: $first"
[ $((x + w + right)) -le 1280 ] && [ $((y + h + bottom)) -le 1024 ] ||
  fail "the frame runs off the display: $first"
[ $((w * 3)) -eq $((h * 4)) ] || fail "the inside is not 4:3: $first"
[ "$w" -ge 1200 ] || fail "the first window is much smaller than the display allows: $first"

timeout 5 xdotool windowfocus --sync "$window" 2>/dev/null
for round in 1 2 3; do
  timeout 5 xdotool key --clearmodifiers alt+Return
  has_geometry "0,0 1280x1024" || fail "Alt-Enter $round did not cover the display"
  [ "$(frame)" = "0 0 0 0" ] || [ -z "$(frame)" ] || fail "full screen $round kept a frame: $(frame)"
  matches "$work/start.png" || fail "full screen $round does not show the screen"
  timeout 5 xdotool key --clearmodifiers alt+Return
  has_geometry "$first" || fail "coming back from full screen $round moved the window"
done
matches "$work/start.png" || fail "the window does not show the screen after full screen"
echo "window manager test passed"
