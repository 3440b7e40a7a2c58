#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Uses the gallery's combo box, list and tree list in a private X server as a person would:
# opens the combo box and picks items with the mouse and the keys, checks on the screen that the
# drop-down lies over the list below it, expands and selects in the tree, scrolls the list.
#   gallery_lists_xtest.sh GALLERY_BINARY SCREENSHOT_DIR
set -uo pipefail
source "$(dirname "$0")/gallery_session.sh"
gallery_begin "$@"

read -r cx cy cw ch <<<"$(gallery_rect combo)"
read -r tx ty tw th <<<"$(gallery_rect tree)"
read -r lx ly lw lh <<<"$(gallery_rect list)"
[[ -n "$cx" && -n "$tx" && -n "$lx" ]] || xs_fail "the gallery did not report its lists"
row=21  # row height of the default font
# A point in the drop-down's first row that also lies over the list widget below the box.
px=$((cx + cw - 30))
py=$((ly + 4))
commands() { xs_count_output '^command '; }
screen_pixel() { xs_pixel "$1" $((ox + $2)) $((oy + $3)); }

# Open the combo box: its list appears below it, over the list widget.
xs_click $((cx + cw / 2)) $((cy + ch / 2))
shown
xs_screenshot "$SHOTS/lists-combo-open.png"
colour=$(screen_pixel "$SHOTS/lists-combo-open.png" "$px" "$py")
[[ "$colour" == "0 120 215" ]] || xs_fail "the drop-down's selected row is not on top (saw $colour)"
[[ $(commands) -eq 0 ]] || xs_fail "opening the list raised a command"

# Pick the third item with the mouse.
xs_click $((cx + 40)) $((cy + ch + 2 * row + row / 2))
xs_expect '^command combobox_changed source=61 param=2$'
shown
xs_screenshot "$SHOTS/lists-combo-chosen.png"
colour=$(screen_pixel "$SHOTS/lists-combo-chosen.png" "$px" "$py")
[[ "$colour" == "255 255 255" ]] || xs_fail "the list below did not show again (saw $colour)"

# The keys of a focused box: Up selects the previous item; Down opens, Return applies.
xs_focus
xs_key Up
xs_expect '^command combobox_changed source=61 param=1$'
xs_key Down
shown
xs_screenshot "$SHOTS/lists-combo-keys.png"
xs_key Return
shown
[[ $(xs_count_output '^command combobox_changed source=61 param=1$') -eq 2 ]] ||
  xs_fail "Return in the open list did not apply the selection"

# A press beside every widget closes an open list without a command.
before=$(commands)
xs_click $((cx + cw / 2)) $((cy + ch / 2))
shown
xs_click $((lx + lw + 10)) $((ly + lh - 5))
shown
[[ $(commands) -eq $before ]] || xs_fail "closing the list raised a command"
xs_screenshot "$SHOTS/lists-combo-closed.png"
colour=$(screen_pixel "$SHOTS/lists-combo-closed.png" "$px" "$py")
[[ "$colour" == "255 255 255" ]] || xs_fail "the list stayed open (saw $colour)"

# Tree: collapse the first section with its expander, then select the second section.
xs_click $((tx + 4 + 3)) $((ty + row + row / 2))
xs_expect '^command treelist_expanded source=63 param=1$'
xs_click $((tx + 200)) $((ty + 2 * row + row / 2))
xs_expect '^command treelist_selected source=63 param=5$'

# List: the wheel scrolls it, a press selects a row (the list raises no command).
before=$(commands)
xs_move $((lx + 60)) $((ly + 60))
for _ in 1 2 3 4 5; do
  xdotool click 5
  shown
done
xs_click $((lx + 60)) $((ly + 10))
shown
[[ $(commands) -eq $before ]] || xs_fail "the list raised a command"
xs_screenshot "$SHOTS/lists-end.png"
colour=$(screen_pixel "$SHOTS/lists-end.png" $((lx + lw - 30)) $((ly + 10)))
[[ "$colour" == "0 120 215" ]] || xs_fail "the pressed list row is not selected (saw $colour)"

# Escape ends the gallery. Its exit status is not judged here: in a sanitizer build the leak
# check reports allocations that the system's libraries (D-Bus, the GL driver) keep at exit.
xs_focus
xs_key Escape
xs_wait_exit 10 || true
grep -q '^closed$' "$XS_LOG" || xs_fail "the gallery did not end through its loop"
echo "gallery lists: all checks passed"
