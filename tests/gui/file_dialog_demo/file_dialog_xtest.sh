#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Opens the toolkit's open dialog in its own X server and uses it with the mouse and keyboard
# as a person would: open it from the main window, enter a folder by double click, try to open
# with an empty name (red warning), type a wrong name, use the drive selector with the keys and
# the mouse and type again, try a device, pick a file with a click and press Open. Checks what
# the program reports and what the screen shows (a Greek file name among them).
#   file_dialog_xtest.sh DEMO_BINARY SCREENSHOT_DIR
set -uo pipefail
DEMO=$1
SHOTS=$2
source "$(dirname "$0")/../../support/xsession.sh"

xs_start_display
xs_require convert
mkdir -p "$SHOTS"
rm -f "$SHOTS"/*.png

# A tree of tracks below a long path, so that the path label has to shorten it.
TREE=$(mktemp -d "${TMPDIR:-/tmp}/file-dialog-xtest.XXXXXX")
trap 'rm -rf "$TREE"; xs_cleanup' EXIT
START="$TREE/walking-club-archive/two-thousand-twenty-four/summer-holidays-in-the-mountains"
mkdir -p "$START/Tracks" "$START/Maps" "$START/.cache"
for f in Tracks/Alps.gpx Tracks/Coast.GPX Tracks/notes.txt Tracks/Ridge.gpx Tracks/.draft.gpx \
         "Tracks/Αθήνα.gpx" overview.gpx; do
  printf '<gpx/>\n' >"$START/$f"
done
START=$(cd "$START" && pwd -P)

xs_start "$DEMO" --start "$START" --quit-after 90000
xs_wait_window "File dialog demo"
MAIN_WID=$XS_WID
xs_wait_output '^ready$'

# shown [TITLE]: after an action, two more frames of the window TITLE ("Open GPX" unless
# told): the demo presents a frame of every window in every pass of its loop, so the second
# comes from a pass that began after the action.
shown() {
  local XS_FRAME_LINE="^Frame presented: ${1:-Open GPX}\$"
  xs_next_frames 2
}

# Row number of the row with exactly TEXT in the listing printed last.
row_of() {
  awk -v t="$1" '$1 == "dir" { n = 0; delete rows } $1 == "row" {
      text = $0; sub(/^row [0-9]+ /, "", text); rows[text] = $2 }
    END { if (t in rows) print rows[t] }' "$XS_LOG"
}
# Centre of list row N in dialog window coordinates.
row_xy() {
  read -r lx ly lw _ rh <<<"$(awk '$1 == "list" { print $2, $3, $4, $5, $6 }' "$XS_LOG" | tail -n 1)"
  echo $((lx + 60)) $((ly + $1 * rh + rh / 2))
}
listed() { [[ -n "$(row_of "$1")" ]]; }
click_row() {
  local row
  # The rows of a new listing follow its "dir" line: wait for them.
  xs_wait_until "$XS_TIMEOUT" "no row '$1' in the listing" listed "$1"
  row=$(row_of "$1")
  # shellcheck disable=SC2046
  xs_move $(row_xy "$row")
  xdotool click --repeat "${2:-1}" --delay 120 1
}
# Counts strongly red pixels of a screenshot region WxH+X+Y.
rgb_of_region() {
  convert "$1" -crop "$2" +repage -depth 8 txt:- |
    sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
}
red_pixels() {
  rgb_of_region "$1" "$2" | awk '$1 > 150 && $2 < 80 && $3 < 80 { n++ } END { print n + 0 }'
}
# Counts pixels of a region that are neither the dialog grey nor close to it (text, frames).
ink_pixels() {
  rgb_of_region "$1" "$2" | awk '$1 < 150 || $2 < 150 || $3 < 150 { n++ } END { print n + 0 }'
}

shown "File dialog demo"
xs_screenshot "$SHOTS/1-main.png"

# Open the dialog from the main window.
read -r bx by bw bh <<<"$(awk '$1 == "widget" && $2 == "open" { print $3, $4, $5, $6 }' "$XS_LOG")"
xs_click $((bx + bw / 2)) $((by + bh / 2))
xs_expect '^dialog opened$'
xs_wait_window "Open GPX"
DIALOG_WID=$XS_WID
xs_expect "^dir $START\$"
xs_expect '^row 0 \[\.\.\]$'
xs_expect '^row 1 \[Maps\]$'
xs_expect '^row 2 \[Tracks\]$'
xs_expect '^row 3 overview.gpx$'
grep -q '^row .*cache' "$XS_LOG" && xs_fail "a hidden directory is listed"
shown
xs_screenshot "$SHOTS/2-dialog.png"
read -r ox oy <<<"$(xs_window_origin)"
xs_note "dialog at $ox,$oy"

# The path label (158,10 392x22) shows the path shortened from the left: its text reaches the
# label's left edge (the ellipsis) and stops before the right edge.
left_ink=$(ink_pixels "$SHOTS/2-dialog.png" "12x22+$((ox + 158))+$((oy + 10))")
(( left_ink > 0 )) || xs_fail "the path label shows nothing at its left edge"

# Enter the folder by double click.
click_row "[Tracks]" 2
xs_expect "^dir $START/Tracks\$"
xs_expect '^row 1 Alps.gpx$'
xs_expect '^row 2 Coast.GPX$'
xs_expect '^row 3 Ridge.gpx$'
xs_expect '^row 4 Αθήνα.gpx$'
grep -q '^row .*notes.txt' "$XS_LOG" && xs_fail "a file of another type is listed"
grep -q '^row .*draft' "$XS_LOG" && xs_fail "a hidden file is listed"

# Open with an empty name field: a red warning, the dialog stays.
xs_click $((560 - 218 + 50)) $((460 - 35 + 12))
xs_expect '^warning Please select a file\.$'
shown
xs_screenshot "$SHOTS/3-warning.png"
red=$(red_pixels "$SHOTS/3-warning.png" "324x25+$((ox + 10))+$((oy + 425))")
xs_note "red warning pixels: $red"
(( red > 50 )) || xs_fail "the warning is not shown in red"
stray=$(red_pixels "$SHOTS/3-warning.png" "210x25+$((ox + 342))+$((oy + 425))")
(( stray == 0 )) || xs_fail "red pixels on the buttons"

# A typed name that does not exist.
xs_click 100 $((460 - 65 + 11))
xs_focus
xs_type "Alp.gpx"
xs_expect '^filename Alp.gpx$'
xs_key Return
xs_expect '^warning File not found\.$'
shown
xs_screenshot "$SHOTS/4-not-found.png"

# The drive selector from the keyboard: Down opens its list and moves in it, Escape closes
# only the list (the dialog stays).
xs_click 75 21
xs_click 75 21
xs_key Down
shown
xs_key Down
shown
xs_screenshot "$SHOTS/4b-drive-keys.png"
xs_key Escape
shown
grep -q '^closed accepted=' "$XS_LOG" && xs_fail "Escape in the drive list closed the dialog"
# Chosen with the mouse, the root is entered; typing into the name field works at once.
xs_click 75 21
shown
xs_click 60 $((32 + 10))
xs_expect '^dir /$'
xs_click 100 $((460 - 65 + 11))
xs_type "zero"
xs_expect '^filename zero$'
# A device is no file to open.
xs_key ctrl+a BackSpace
xs_type "/dev/zero"
xs_key Return
xs_expect '^warning Not a regular file\.$'
shown
xs_screenshot "$SHOTS/4c-device.png"
xs_key ctrl+a BackSpace
xs_type "$START/Tracks"
xs_key Return
xs_expect "^dir $START/Tracks\$"

# Pick the file with a single click: the name field takes its name.
click_row "Alps.gpx"
xs_expect '^filename Alps.gpx$'
shown
xs_screenshot "$SHOTS/5-picked.png"

# Press Open: the dialog closes with the path, its window goes away.
xs_click $((560 - 218 + 50)) $((460 - 35 + 12))
xs_expect "^closed accepted=1 path=$START/Tracks/Alps.gpx\$"
dialog_gone() { ! xdotool search --onlyvisible --name '^Open GPX$' >/dev/null 2>&1; }
xs_wait_until "$XS_TIMEOUT" "the dialog window did not go away" dialog_gone
XS_WID=$MAIN_WID
shown "File dialog demo"
xs_screenshot "$SHOTS/6-chosen.png"

# Once more, and cancel: nothing is chosen.
xs_click $((bx + bw / 2)) $((by + bh / 2))
xs_wait_window "Open GPX"
xs_wait_count '^dialog opened$' 2 || xs_fail "the dialog did not open again"
[[ $(xs_count_output '^dialog opened$') -eq 2 ]] || xs_fail "the dialog opened more than twice"
xs_click $((560 - 110 + 50)) $((460 - 35 + 12))
xs_expect '^closed accepted=0 path=$'

XS_WID=$MAIN_WID
xs_focus
xs_key Escape
xs_wait_exit 10 || xs_fail "the demo ended with an error"
grep -q '^bye$' "$XS_LOG" || xs_fail "the demo did not report its end"
echo "file dialog: all checks passed"
