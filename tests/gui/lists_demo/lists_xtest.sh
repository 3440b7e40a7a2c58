#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Drives the lists demo in a private X server with xdotool as a person would: opens combo boxes
# and picks items with the mouse and the keys, expands and selects in the tree, scrolls and
# drags through the 100,000-row list, and takes a screenshot after each step.
#   lists_xtest.sh DEMO_BINARY SCREENSHOT_DIR
set -uo pipefail
DEMO=$1
SHOTS=$2
source "$(dirname "$0")/../../support/xsession.sh"

xs_start_display 1024x768x24
mkdir -p "$SHOTS"
rm -f "$SHOTS"/*.png
# The demo presents a frame in every pass of its loop; shown waits for two more after an
# action, the second from a pass that began after it.
XS_FRAME_LINE='^Frame presented: Lists demo$'
shown() { xs_next_frames 2; }

xs_start "$DEMO" --seconds 120
xs_wait_window "Lists demo"
xs_wait_output '^READY$'
shown

step=0
shot() {
  step=$((step + 1))
  shown
  xs_screenshot "$SHOTS/$(printf '%02d' "$step")-$1.png"
}
click_at() {
  xs_click "$1" "$2"
  shown
}
keys() {
  local k
  for k in "$@"; do
    xs_key "$k"
    shown
  done
}
# expect_no_command WHAT: after the action (already shown), no command came of it.
expect_no_command() {
  local before
  before=$(xs_count_output '^COMMAND')
  shown
  [[ $(xs_count_output '^COMMAND') -eq $before ]] || xs_fail "unexpected command: $1"
}

xs_focus
shot start

# Rows of the drop-downs and the tree are 21 pixels high with the default font.
row=21

# Perspective box at (20, 20) 154 x 24: open it, pick "East-side" (row 2) with the mouse.
click_at 80 32
shot perspective-open
expect_no_command "opening the list"
click_at 80 $((44 + 2 * row + 10))
xs_expect '^COMMAND combobox_changed source=119 param=2 value=East-side$'
shot perspective-chosen

# Track box at (200, 20) 260 x 26: open, Escape, open with Down, apply with Return.
click_at 300 33
shot tracks-open
keys Escape
expect_no_command "Escape"
keys Down
shot tracks-reopened
keys Return
xs_expect '^COMMAND combobox_changed source=102 param=0 value=Track 1$'
# Open again and choose the row with the non-ASCII name.
click_at 300 33
click_at 300 $((46 + 3 * row + 10))
xs_expect '^COMMAND combobox_changed source=102 param=3 value=Höhenweg über den Grat – Süd$'
# Up selects the previous track.
keys Up
xs_expect '^COMMAND combobox_changed source=102 param=2 value=Track 3$'
shot tracks-chosen

# Tree at (240, 80), header 21 high: collapse "Track" with its expander, select "Whole track".
click_at 247 $((80 + row + 10))
xs_expect '^COMMAND treelist_expanded source=201 param=1 value=$'
click_at 400 $((80 + 2 * row + 10))
xs_expect '^COMMAND treelist_selected source=201 param=5 value=Whole track$'
# Expand the collapsed "Deep" section (row 8 after the collapse).
click_at 247 $((80 + 9 * row + 10))
xs_expect '^COMMAND treelist_expanded source=201 param=12 '
shot tree

# The 100,000-row list at (20, 80) 200 x 300: wheel down, select a row, drag the thumb to the
# middle.
xs_move 100 200
for _ in $(seq 10); do
  xdotool click 5
  shown
done
click_at 100 $((80 + 2 * row + 10))
shot list-wheel
xs_press 213 84
shown
xs_move 213 220
shown
xs_release
shot list-dragged

# The cursor box near the bottom edge opens below it all the same; a press outside closes it.
click_at 630 452
shot bottom-open
click_at 650 200
expect_no_command "closing by an outside press"
shot bottom-closed
echo "lists demo: all checks passed"
