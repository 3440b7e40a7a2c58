#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the text demo in its own X server and uses its text controls with the mouse and the
# keyboard as a person would: types into a field, selects with the mouse, copies and pastes
# through the X clipboard, replaces a Shift selection, overfills the narrow angle field, types a
# password, double-clicks a word, scrolls the log with the wheel and its bar. It checks what the
# program reports and a few pixels of the screen, and leaves a screenshot of every step.
#   text_xtest.sh DEMO_BINARY SCREENSHOT_DIR
set -uo pipefail
DEMO=$1
SHOTS=$2
source "$(dirname "$0")/../../support/xsession.sh"

xs_start_display
xs_require import convert
mkdir -p "$SHOTS"
rm -f "$SHOTS"/*.png
# The demo presents a frame in every pass of its loop: the waits count them.
XS_FRAME_LINE='^Frame presented: Text demo$'
xs_start "$DEMO" --quit-after 90000
xs_wait_window "Text demo"
xs_wait_output '^ready$'
xs_focus

# Rectangle of a control as the demo reports it: "X Y W H".
rect() { awk -v n="$1" '$1 == "widget" && $2 == n { print $3, $4, $5, $6 }' "$XS_LOG"; }
read -r NX NY NW NH <<<"$(rect name)"
read -r AX AY AW AH <<<"$(rect angle)"
read -r PX PY PW PH <<<"$(rect password)"
read -r TX TY TW TH <<<"$(rect notes)"
read -r LX LY LW LH <<<"$(rect log)"
[[ -n "$LH" ]] || xs_fail "the demo did not report its controls"
read -r OX OY <<<"$(xs_window_origin)"

step=0
shot() {
  step=$((step + 1))
  # Two more frames, the second from a pass after the action; the caret stays solid for a
  # while after each action, so it is on in the picture.
  xs_next_frames 2
  xs_screenshot "$SHOTS/$(printf '%02d' "$step")-$1.png"
  LAST_SHOT="$SHOTS/$(printf '%02d' "$step")-$1.png"
}
# Colour of a window pixel in the last screenshot.
pixel() { xs_pixel "$LAST_SHOT" $((OX + $1)) $((OY + $2)); }
expect_pixel() {
  local got
  got=$(pixel "$1" "$2")
  [[ "$got" == "$3" ]] || xs_fail "pixel ($1, $2) is '$got', expected '$3' ($4)"
}

shot start

# Type into the name field.
xs_click $((NX + 10)) $((NY + 12))
xs_type "Hello world"
xs_expect '^change name Hello world$'
shot typed
# The text is drawn: dark pixels in the first letters, white after the text.
dark=0
for x in $(seq $((NX + 5)) $((NX + 16))); do
  for y in $(seq $((NY + 6)) $((NY + 16))); do
    read -r r g b <<<"$(pixel "$x" "$y")"
    (( r < 80 && g < 80 && b < 80 )) && dark=1 && break
  done
  (( dark )) && break
done
(( dark )) || xs_fail "no dark glyph pixels in the name field"
expect_pixel $((NX + 250)) $((NY + 12)) "255 255 255" "background right of the text"

# Select all of it with the mouse: press before the first letter, drag past the end.
xs_press $((NX + 2)) $((NY + 12))
xs_move $((NX + 60)) $((NY + 12))
xs_move $((NX + 280)) $((NY + 12))
xs_release
shot selected
expect_pixel $((NX + 6)) $((NY + 4)) "0 0 255" "selection highlight"
xs_key ctrl+c

# Paste into the notes at the end of the text (a click below the last line), after a Return.
xs_click $((TX + 200)) $((TY + TH - 8))
xs_key Return ctrl+v
xs_expect '^change notes .*Second paragraph\.\\nHello world$'
shot pasted

# Replace "world" in the name field with a Shift selection.
xs_click $((NX + 280)) $((NY + 12))
xs_key shift+Left shift+Left shift+Left shift+Left shift+Left
xs_type "there"
xs_expect '^change name Hello there$'
shot replaced

# The narrow angle field: select all, type a number wider than the field.
xs_click $((AX + 10)) $((AY + 12))
xs_key ctrl+a
xs_type "123456789.125"
xs_expect '^change angle 123456789\.125$'
shot angle
# The caret (2 black pixels wide) keeps 20 to 28 pixels from the field's left edge.
caret=""
for x in $(seq $((AX + 18)) $((AX + 30))); do
  if [[ "$(pixel "$x" $((AY + 4)))" == "0 0 0" && "$(pixel "$x" $((AY + 15)))" == "0 0 0" ]]; then
    caret=$x
    break
  fi
done
[[ -n "$caret" ]] || xs_fail "no caret between 18 and 30 pixels inside the angle field"
xs_note "angle caret at +$((caret - AX))"

# A password: bullets on screen, the text in the program.
xs_click $((PX + 10)) $((PY + 12))
xs_type "s3cret"
xs_expect '^change password s3cret$'
shot password

# Double click on a word of the notes, copy it, paste it into the name field.
xs_move $((TX + 30)) $((TY + 12))
xdotool click --repeat 2 --delay 80 1
xs_key ctrl+c
xs_click $((NX + 280)) $((NY + 12))
xs_key space ctrl+v
xs_expect '^change name Hello there Tarnvik$'
shot double-click

# The read-only log: typing changes nothing, the wheel and the bar scroll it.
xs_click $((LX + 40)) $((LY + 20))
xs_type "x"
xs_move $((LX + 100)) $((LY + 60))
xdotool click 5 click 5 click 5
shot log-wheel
xs_click $((LX + LW - 6)) $((LY + LH - 20))
shot log-page
xs_key End shift+Home ctrl+c
xs_click $((NX + 280)) $((NY + 12))
xs_key ctrl+a ctrl+v
xs_expect '^change name \[[0-9]+\] track point read'
shot log-line-copied

xs_key Escape
xs_wait_exit 10 || xs_fail "the demo ended with a failure status"
grep -q '^final password s3cret$' "$XS_LOG" || xs_fail "password text lost"
grep -q '^final angle 123456789\.125$' "$XS_LOG" || xs_fail "angle text lost"
grep -q '^change log' "$XS_LOG" && xs_fail "the read-only log changed"
xs_note "all steps passed; screenshots in $SHOTS"
exit 0
