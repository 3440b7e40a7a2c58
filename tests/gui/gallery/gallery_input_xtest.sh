#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The gallery as a person uses it with the keyboard and the mouse together: typing after a
# drop-down was used, right and middle clicks in a text field, a drop-down driven by the keys,
# a drop-down at the window's lower edge, Escape with a list open, a modal dialog in front of
# the gallery, names in Greek and Cyrillic, and fast typing (the delay of the last of 50
# characters is reported).
#   gallery_input_xtest.sh GALLERY_BINARY SCREENSHOT_DIR
set -uo pipefail
source "$(dirname "$0")/gallery_session.sh"
gallery_begin "$@"
xs_require convert
MAIN_WID=$XS_WID

# The text the field holds as last reported.
field_text() { sed -n 's/^field [0-9]* [0-9]* \{0,1\}//p' "$XS_LOG" | tail -n 1; }
field_is() { [[ "$(field_text)" == "$1" ]]; }
expect_field() {
  xs_wait_until "$XS_TIMEOUT" "the field does not hold '$1' (its reports below)" field_is "$1"
  xs_note "field: $1"
}
# Grey level of a window pixel in a screenshot.
pixel_at() { xs_pixel "$1" $((ox + $2)) $((oy + $3)); }
read -r fx fy fw fh <<<"$(gallery_rect field)"
read -r cx cy cw ch <<<"$(gallery_rect combo)"
read -r bx by bw bh <<<"$(gallery_rect bottom)"

xs_screenshot "$SHOTS/input-start.png"

# Greek and Cyrillic names are drawn with a fallback face: the label holds as much ink as
# Latin text of its length would, where the default font alone would draw empty boxes.
read -r ix iy iw ih <<<"$(gallery_rect intl)"
ink=$(convert "$SHOTS/input-start.png" -crop "${iw}x${ih}+$((ox + ix))+$((oy + iy))" +repage \
        -depth 8 txt:- | sed -n 's/^[^(]*(\([0-9]*\),.*/\1/p' | awk '$1 < 100 { n++ } END { print n + 0 }')
xs_note "dark pixels of the Greek and Cyrillic label: $ink"
(( ink > 150 )) || xs_fail "the Greek and Cyrillic label shows almost nothing"

# Arabic, Hebrew, Devanagari and Thai are shaped and ordered: the label has ink, and its
# picture is kept for a look.
read -r sx sy sw sh <<<"$(gallery_rect scripts)"
convert "$SHOTS/input-start.png" -crop "${sw}x${sh}+$((ox + sx))+$((oy + sy))" +repage \
  "$SHOTS/scripts-label.png"
ink=$(convert "$SHOTS/scripts-label.png" -depth 8 txt:- |
        sed -n 's/^[^(]*(\([0-9]*\),.*/\1/p' | awk '$1 < 100 { n++ } END { print n + 0 }')
xs_note "dark pixels of the label in four scripts: $ink"
(( ink > 150 )) || xs_fail "the label in four scripts shows almost nothing"

# 1. Typing goes on after a drop-down was used: choose with the mouse, then type.
gallery_click combo
shown
xs_click $((cx + 40)) $((cy + ch + 21 + 10))   # the second row
xs_expect '^command combobox_changed source=61 param=1$'
gallery_click field
xs_focus
xdotool type --delay 40 -- "right click test here"
expect_field "right click test here"

# 2. A right click in the middle of the text neither selects nor lets the next key replace.
xs_click $((fx + 3)) $((fy + fh / 2))          # the caret at the start, as a person leaves it
xs_click $((fx + 60)) $((fy + fh / 2)) 3
xs_type "X"
expect_field "Xright click test here"
xs_click $((fx + 60)) $((fy + fh / 2)) 2        # the middle button pastes what was selected:
# nothing was selected with the mouse in this program yet, so the text stays.
shown
expect_field "Xright click test here"
# Select "Xright" with the mouse and paste it with the middle button at the end.
xs_press $((fx + 3)) $((fy + fh / 2))
xs_move $((fx + 48)) $((fy + fh / 2))
xs_release
xs_click $((fx + fw - 5)) $((fy + fh / 2)) 2
shown
text=$(field_text)
[[ "$text" == "Xright click test here"X* ]] || xs_fail "the middle click pasted nothing: '$text'"
xs_note "after the middle click: $text"
xs_screenshot "$SHOTS/input-field.png"

# 5. The combo box's list from the keyboard: Down opens, Down moves, Return applies.
gallery_click combo
shown
gallery_click combo                              # closed again, the box keeps the focus
shown
xs_key Down
shown
xs_key Down
shown
xs_key Down
shown
xs_screenshot "$SHOTS/input-keys-list.png"
xs_key Return
xs_expect '^command combobox_changed source=61 param=3$'

# 8. Escape with the list open closes the list; the gallery stays.
xs_key Down
shown
xs_key Escape
shown
grep -q '^closed$' "$XS_LOG" && xs_fail "Escape with an open list ended the gallery"
xs_screenshot "$SHOTS/input-escape.png"
[[ "$(pixel_at "$SHOTS/input-escape.png" $((cx + 40)) $((cy + ch + 30)))" != "240 240 240" ]] ||
  xs_fail "the list is still open after Escape"
kill -0 "$XS_PID" 2>/dev/null || xs_fail "the gallery ended"

# 6. At the window's lower edge the list opens upwards; its last item can be reached.
before=$(pixel_at "$SHOTS/input-escape.png" $((bx + 100)) $((by - 6)))
gallery_click bottom
shown
xs_screenshot "$SHOTS/input-upwards.png"
after=$(pixel_at "$SHOTS/input-upwards.png" $((bx + 100)) $((by - 6)))
xs_note "above the lower combo box: $before closed, $after open"
[[ "$before" != "$after" ]] || xs_fail "the lower list did not open above its box"
xs_key End Return
xs_expect '^command combobox_changed source=64 param=9$'

# 3. With the modal dialog open, nothing in the gallery changes.
gallery_click dialog
xs_expect '^dialog opened$'
xs_wait_window "Gallery dialog"
DIALOG_WID=$XS_WID
XS_WID=$MAIN_WID
listeners=$(xs_count_output '^listener 22 ')
gallery_click waypoints
gallery_click combo
shown
xs_screenshot "$SHOTS/input-modal.png"
[[ $(xs_count_output '^listener 22 ') -eq $listeners ]] ||
  xs_fail "the check box behind the dialog changed"
[[ "$(pixel_at "$SHOTS/input-modal.png" $((cx + 40)) $((cy + ch + 30)))" != "240 240 240" ]] ||
  xs_fail "the combo box behind the dialog opened its list"
XS_WID=$DIALOG_WID
xs_click 130 85
xs_expect '^dialog closed$'
XS_WID=$MAIN_WID
gallery_click waypoints
xs_expect '^listener 22 '

# 14. Fifty characters typed fast all arrive at once; the delay of the last one is reported.
gallery_click field
xs_focus
xs_key ctrl+a BackSpace
expect_field ""
xdotool type --delay 5 -- "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX"
sent=$(date +%s%3N)
xs_wait_output '^field 50 ' 30
shown=$(awk '$1 == "field" && $2 == 50 { print $3; exit }' "$XS_LOG")
xs_note "the last of 50 fast-typed characters was drawn $((shown - sent)) ms after xdotool sent it"
shown
expect_field "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX"
xs_screenshot "$SHOTS/input-typed.png"

xs_focus
xs_key Escape
xs_wait_exit 10 || xs_fail "the gallery ended with an error"
echo "gallery input: all checks passed"
