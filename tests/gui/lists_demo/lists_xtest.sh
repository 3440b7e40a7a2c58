#!/usr/bin/env bash
# Drives the lists demo in a private X server with xdotool as a person would: opens combo boxes
# and picks items with the mouse and the keys, expands and selects in the tree, scrolls and
# drags through the 100,000-row list, and takes a screenshot after each step.
#
# Usage: lists_xtest.sh DEMO_BINARY OUTPUT_DIR
# Screenshots (NN-step.png), the demo's output (demo.out) and the server's log land in
# OUTPUT_DIR. Exit status 0 when every expected command was printed by the demo.
set -euo pipefail

demo=$1
out=$2
mkdir -p "$out"
rm -f "$out"/*.png "$out"/demo.out "$out"/display

xvfb_pid=""
demo_pid=""
cleanup() {
  [[ -n "$demo_pid" ]] && kill "$demo_pid" 2>/dev/null && wait "$demo_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT

# The server picks a free display number itself and writes it to fd 5, so parallel tests never
# collide.
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$out/display" 2>"$out/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 200); do [[ -s "$out/display" ]] && break; sleep 0.05; done
[[ -s "$out/display" ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$out/display")"

"$demo" --seconds 120 >"$out/demo.out" 2>"$out/demo.err" &
demo_pid=$!
wid=$(timeout 20 xdotool search --sync --name '^Lists demo$' | head -n1)
[[ -n "$wid" ]] || { echo "demo window did not appear" >&2; exit 1; }
sleep 0.5

failures=0
step=0
shot() {
  step=$((step + 1))
  sleep 0.3
  import -window root "$out/$(printf '%02d' "$step")-$1.png"
}
# Presses and releases the left button at window coordinates (x, y).
click_at() {
  xdotool mousemove --window "$wid" "$1" "$2"
  sleep 0.1
  xdotool click 1
  sleep 0.2
}
keys() {
  for k in "$@"; do
    xdotool key "$k"
    sleep 0.2
  done
}
# Waits up to 5 s for a line of the demo's output.
expect_line() {
  for _ in $(seq 50); do
    grep -qF -- "$1" "$out/demo.out" && return 0
    sleep 0.1
  done
  echo "missing: $1" >&2
  failures=$((failures + 1))
}
expect_no_command() {
  local before
  before=$(grep -c '^COMMAND' "$out/demo.out" || true)
  sleep 0.3
  if [[ $(grep -c '^COMMAND' "$out/demo.out" || true) != "$before" ]]; then
    echo "unexpected command: $1" >&2
    failures=$((failures + 1))
  fi
}

expect_line READY
xdotool windowfocus --sync "$wid" || true
shot start

# Rows of the drop-downs and the tree are 21 pixels high with the default font.
row=21

# Perspective box at (20, 20) 154 x 24: open it, pick "East-side" (row 2) with the mouse.
click_at 80 32
shot perspective-open
expect_no_command "opening the list"
click_at 80 $((44 + 2 * row + 10))
expect_line "COMMAND combobox_changed source=119 param=2 value=East-side"
shot perspective-chosen

# Track box at (200, 20) 260 x 26: open, Escape, open with Down, apply with Return.
click_at 300 33
shot tracks-open
keys Escape
expect_no_command "Escape"
keys Down
shot tracks-reopened
keys Return
expect_line "COMMAND combobox_changed source=102 param=0 value=Track 1"
# Open again and choose the row with the non-ASCII name.
click_at 300 33
click_at 300 $((46 + 3 * row + 10))
expect_line "COMMAND combobox_changed source=102 param=3 value=Höhenweg über den Grat – Süd"
# Up selects the previous track.
keys Up
expect_line "COMMAND combobox_changed source=102 param=2 value=Track 3"
shot tracks-chosen

# Tree at (240, 80), header 21 high: collapse "Track" with its expander, select "Whole track".
click_at 247 $((80 + row + 10))
expect_line "COMMAND treelist_expanded source=201 param=1 value="
click_at 400 $((80 + 2 * row + 10))
expect_line "COMMAND treelist_selected source=201 param=5 value=Whole track"
# Expand the collapsed "Deep" section (row 8 after the collapse).
click_at 247 $((80 + 9 * row + 10))
expect_line "COMMAND treelist_expanded source=201 param=12"
shot tree

# The 100,000-row list at (20, 80) 200 x 300: wheel down, select a row, drag the thumb to the
# middle.
xdotool mousemove --window "$wid" 100 200
for _ in $(seq 10); do xdotool click 5; sleep 0.05; done
click_at 100 $((80 + 2 * row + 10))
shot list-wheel
xdotool mousemove --window "$wid" 213 84
xdotool mousedown 1
sleep 0.1
xdotool mousemove --window "$wid" 213 220
sleep 0.3
xdotool mouseup 1
shot list-dragged

# The cursor box near the bottom edge opens below it all the same; a press outside closes it.
click_at 630 452
shot bottom-open
click_at 650 200
expect_no_command "closing by an outside press"
shot bottom-closed

if [[ $failures -ne 0 ]]; then
  echo "$failures expectation(s) failed; demo output:" >&2
  cat "$out/demo.out" >&2
  exit 1
fi
echo "lists X test passed"
