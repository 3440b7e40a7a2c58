#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The viewer's own file dialog used as a person does: "Open GPX" (Ctrl+O) on a folder of
# tracks of different sizes and ages, sorted by a click on each column header (and a second
# click the other way round), walked through with Tab and Shift+Tab, left with Escape; made
# larger, closed and opened again at that size, and after a restart still at that size.
#
#   file_dialog_xtest.sh BIN_DIR SOURCE_DIR SHOT_DIR
set -euo pipefail
BIN=$1
SRC=$2
SHOTS=$3
source "$XS_SUPPORT/xsession.sh"
mkdir -p "$SHOTS"
rm -f "$SHOTS"/file-dialog-*.png
xs_require xwininfo convert python3

VIEWER=$BIN/tarnvik
XCLOSE=$SRC/tests/app/xclose.py
VERSION="Tarnvik 0.1.0"

xs_start_display
WORK=$XS_DIR/work
mkdir -p "$WORK/tracks"
export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/share TARNVIK_FILE_DIALOG=own
SETTINGS=$XDG_CONFIG_HOME/tarnvik/settings.ini
cp "$SRC/data/test-track.gpx" "$WORK/tracks/walk.gpx"
cp "$SRC/data/test-map.osm" "$WORK/tracks/walk.osm"
# Names, sizes and ages that sort three different ways: by name b, c10, c9 -> natural b, c9,
# c10; by size c10 (small), b, c9 (large); by age c9 (oldest), c10, b (newest).
head -c 300 /dev/zero | tr '\0' ' ' >"$WORK/tracks/c10.gpx"
head -c 30000 /dev/zero | tr '\0' ' ' >"$WORK/tracks/b.gpx"
head -c 3000000 /dev/zero | tr '\0' ' ' >"$WORK/tracks/c9.gpx"
touch -d '2024-01-01 10:00' "$WORK/tracks/c9.gpx"
touch -d '2024-06-01 10:00' "$WORK/tracks/c10.gpx"
touch -d '2025-01-01 10:00' "$WORK/tracks/b.gpx" "$WORK/tracks/walk.gpx"
LOG=$XS_DIR/viewer.log
XS_WATCH=$LOG

# wait_log REGEX [TIMEOUT]: waits until a line of the viewer's log matches.
wait_log() { XS_WATCH=$LOG xs_wait_output "$1" "${2:-$XS_TIMEOUT}"; }
dialog_frames() { xs_lines "Dialog frame presented: Open GPX\$"; }
# dialog_shows: after an action in the dialog, waits for two more of its frames (the second
# from a pass of the loop that began after the action).
dialog_shows() {
  local count
  count=$(dialog_frames)
  xdotool mousemove_relative -- 1 0
  xs_wait_until "$XS_TIMEOUT" "the dialog presented no frame" xs_has_lines \
    "Dialog frame presented: Open GPX\$" $((count + 1))
  xdotool mousemove_relative -- -1 0
  xs_wait_until "$XS_TIMEOUT" "the dialog presented no frame" xs_has_lines \
    "Dialog frame presented: Open GPX\$" $((count + 2))
}
geometry() {
  xdotool getwindowgeometry --shell "$1" | awk -F= '/^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print w, h}'
}
wait_geometry() {
  xs_wait_until "$XS_TIMEOUT" "window geometry $(geometry "$1"), not $2" \
    bash -c "[[ \"\$(xdotool getwindowgeometry --shell $1 | awk -F= '/^WIDTH=/{w=\$2} /^HEIGHT=/{h=\$2} END{print w, h}')\" == '$2' ]]"
}
start() {
  : >"$LOG"
  TARNVIK_LOG_FRAMES=1 xs_start "$VIEWER" --log "$LOG" "$WORK/tracks/walk.gpx"
  wait_log "Status: walk\\.osm  \\|  [0-9]+ map ways loaded" 30
  wait_log "Frame presented"
  xs_wait_titled "walk.gpx — $VERSION" "$XS_TIMEOUT" exact
  MAIN=$XS_WID
}
open_dialog() {
  xdotool windowfocus --sync "$MAIN" 2>/dev/null || true
  xs_key ctrl+o
  xs_wait_titled "Open GPX" "$XS_TIMEOUT" exact
  DIALOG=$XS_WID
  dialog_shows
}
close_dialog() {
  xs_key Escape
  xs_wait_until "$XS_TIMEOUT" "the dialog stayed open" \
    bash -c "! xdotool search --name '^Open GPX\$' >/dev/null 2>&1"
}
# shot NAME: the dialog's window as a picture.
shot() {
  local x y w h
  read -r w h <<<"$(geometry "$DIALOG")"
  eval "$(xdotool getwindowgeometry --shell "$DIALOG" | grep -E '^(X|Y)=')"
  xs_screenshot "$SHOTS/full.png"
  convert "$SHOTS/full.png" -crop "${w}x${h}+${X}+${Y}" +repage "$SHOTS/file-dialog-$1.png"
  rm -f "$SHOTS/full.png"
  OX=$X OY=$Y DW=$w DH=$h
}
# focus_frame_at X Y: whether the focus frame's blue lies at dialog point X Y of the last shot.
focus_frame_at() {
  [[ "$(xs_pixel "$SHOTS/file-dialog-$SHOT.png" "$1" "$2")" == "0 90 200" ]]
}
click_at() { xdotool mousemove --window "$DIALOG" "$1" "$2" click 1; dialog_shows; }

start
open_dialog
read -r DW DH <<<"$(geometry "$DIALOG")"
[[ "$DW $DH" == "560 460" ]] || xs_fail "the first dialog is ${DW}x${DH}, not 560x460"
SHOT=by-name; shot by-name
# The headers: Name from the left, Modified at the right, Size before it (row 40..62).
click_at $((DW - 200)) 51; SHOT=by-size; shot by-size
click_at $((DW - 200)) 51; SHOT=by-size-down; shot by-size-down
click_at $((DW - 60)) 51; SHOT=by-modified; shot by-modified
click_at 100 51; SHOT=by-name-again; shot by-name-again
click_at 100 51; SHOT=by-name-down; shot by-name-down

# Tab order: from the name field (which has the focus) to Open, Cancel, the places, the headers.
xs_key Tab; dialog_shows; SHOT=tab-open; shot tab-open
focus_frame_at $((DW - 218 + 50)) $((DH - 35 - 2)) || xs_fail "Tab did not go to Open"
xs_key Tab; dialog_shows; SHOT=tab-cancel; shot tab-cancel
focus_frame_at $((DW - 110 + 50)) $((DH - 35 - 2)) || xs_fail "Tab did not go to Cancel"
xs_key Tab; dialog_shows; SHOT=tab-places; shot tab-places
focus_frame_at 60 8 || xs_fail "Tab did not go to the places"
xs_key Tab; dialog_shows; SHOT=tab-name-header; shot tab-name-header
focus_frame_at 60 38 || xs_fail "Tab did not go to the name header"
xs_key shift+Tab; dialog_shows; SHOT=shift-tab-places; shot shift-tab-places
focus_frame_at 60 8 || xs_fail "Shift+Tab did not go back to the places"
close_dialog

# Made larger, closed, opened again: the same size.
open_dialog
xdotool windowsize "$DIALOG" 820 600
wait_geometry "$DIALOG" "820 600"
dialog_shows
SHOT=larger; shot larger
close_dialog
open_dialog
[[ "$(geometry "$DIALOG")" == "820 600" ]] || xs_fail "opened again at $(geometry "$DIALOG"), not 820x600"
SHOT=reopened; shot reopened
close_dialog
python3 "$XCLOSE" "$MAIN" || xs_fail "could not ask the window to close"
xs_wait_exit || xs_fail "the viewer ended with status $?"
grep -A8 '^\[dialogs\]' "$SETTINGS" | grep -qx 'width = 820' || xs_fail "no dialog width in $(cat "$SETTINGS")"
grep -A8 '^\[dialogs\]' "$SETTINGS" | grep -qx 'height = 600' || xs_fail "no dialog height in $(cat "$SETTINGS")"

# After a restart, and a size larger than the screen is cut to it.
start
open_dialog
[[ "$(geometry "$DIALOG")" == "820 600" ]] || xs_fail "after a restart at $(geometry "$DIALOG"), not 820x600"
close_dialog
python3 "$XCLOSE" "$MAIN" || xs_fail "could not ask the window to close"
xs_wait_exit || xs_fail "the viewer ended with status $?"
sed -i 's/^width = 820$/width = 9000/; s/^height = 600$/height = 7000/' "$SETTINGS"
start
open_dialog
read -r W H <<<"$(geometry "$DIALOG")"
read -r SW SH <<<"$(xdpyinfo 2>/dev/null | awk '/dimensions:/{split($2, d, "x"); print d[1], d[2]}')"
[[ -z "${SW:-}" ]] || (( W <= SW && H <= SH )) || xs_fail "a ${W}x${H} dialog on a ${SW}x${SH} screen"
close_dialog
python3 "$XCLOSE" "$MAIN" || xs_fail "could not ask the window to close"
xs_wait_exit || xs_fail "the viewer ended with status $?"
echo "file dialog: sorting, Tab order and the kept size as expected"
