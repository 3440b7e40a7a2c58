#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the widget gallery in its own X server, uses every widget with the mouse as a person
# would, and checks what the program reports and what the screen shows.
#   gallery_xtest.sh GALLERY_BINARY SCREENSHOT_DIR
set -uo pipefail
source "$(dirname "$0")/gallery_session.sh"
gallery_begin "$@"


# A first look before anything is touched.
xs_screenshot "$SHOTS/gallery-start.png"

# Push button: one command on release.
gallery_click push
xs_expect '^command button source=1 param=0$'
[[ $(xs_count_output '^command button source=1 ') -eq 1 ]] ||
  xs_fail "one click raised more than one command"
grep -q '^BUTTON DOWN$' "$XS_LOG" || xs_fail "no BUTTON DOWN trace"

# Toggle button: listener, no command.
gallery_click toggle
xs_expect '^listener 2 1$'
gallery_click toggle
xs_expect '^listener 2 0$'
[[ $(xs_count_output '^command button source=2 ') -eq 0 ]] ||
  xs_fail "a toggle button raised a command"

# Radio group: one selected at a time; pressing the selected member releases it.
gallery_click speed
xs_expect '^selected 12$'
gallery_click both
xs_expect '^selected 13$'
gallery_click both
xs_expect '^selected none$'

# Check boxes toggle with the left and the right button.
gallery_click map
xs_expect '^listener 21 0$'
gallery_click waypoints 3
xs_expect '^listener 22 1$'

# Image buttons click like push buttons; the image panel reports a press.
gallery_click image
xs_expect '^command button source=31 param=0$'
gallery_click nopicture
xs_expect '^command button source=32 param=0$'
gallery_click panel
xs_expect '^command image_panel source=41 param=0$'

# A press on the push button released outside it is no click.
read -r px py <<<"$(gallery_centre push)"
xs_press "$px" "$py"
xs_move 600 420
xs_release
shown
[[ $(xs_count_output '^command button source=1 ') -eq 1 ]] ||
  xs_fail "a release outside the button clicked it"

# Holding the repeat button fires after 400 ms and then every 60 ms, and once released no more.
read -r rx ry <<<"$(gallery_centre repeat)"
xs_press "$rx" "$ry"
sleep 1.2  # the button held for 1.2 s: the repeat's timing is what is checked
xs_release
shown
repeats=$(xs_count_output '^command button source=3 ')
xs_note "repeat button fired $repeats times in 1.2 s"
(( repeats >= 8 && repeats <= 16 )) || xs_fail "the repeat button fired $repeats times in 1.2 s"
# Repeats come from the frames' updates: twenty more frames (a third of a second) bring none.
xs_next_frames 20
[[ $(xs_count_output '^command button source=3 ') -eq $repeats ]] ||
  xs_fail "repeats went on after the release"

# The tooltip of the push button appears after the pointer rests on it, below right of the
# pointer: its pale yellow fill is on the screen there.
xs_move 1 1
xs_move "$px" "$py"
tooltip_shown() {
  colour=$(xs_pixel "$SHOTS/gallery-tooltip.png" $((ox + px + 14 + 3)) $((oy + py + 18 + 1)))
  [[ "$colour" == "255 255 225" ]]
}
xs_shot_until "$SHOTS/gallery-tooltip.png" tooltip_shown
xs_note "tooltip shown"

# The last command is shown in the status label.
xs_move 600 420
shown
xs_screenshot "$SHOTS/gallery-end.png"

# Escape ends the program (the keyboard needs the focus first: no window manager gives it).
xs_focus
xs_key Escape
xs_wait_exit 10 || xs_fail "the gallery ended with an error"
grep -q '^closed$' "$XS_LOG" || xs_fail "the gallery did not report its end"
echo "gallery: all checks passed"
