#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The "Edit" drop-down and the rename dialog as a person uses them: the list
# opened at the design size in English and at the smallest size in German
# (screenshots in SHOT_DIR), "Reverse" chosen from it, then "Rename…": the
# dialog's field takes a new name, Return renames the track (saved and read
# back by python3-gpxpy), Ctrl+Z takes the name back, and Escape closes the
# dialog without an edit.
#
#   edit_menu_xtest.sh BIN_DIR SOURCE_DIR SHOT_DIR
set -euo pipefail
BIN=$1
SRC=$2
SHOTS=$3
source "$XS_SUPPORT/xsession.sh"
mkdir -p "$SHOTS"
xs_require xwininfo /usr/bin/python3

VIEWER=$BIN/tarnvik
XCLOSE=$SRC/tests/app/xclose.py
VERSION="Tarnvik 0.1.0"

xs_start_display
WORK=$XS_DIR/work
mkdir -p "$WORK"
export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/share
cp "$SRC/data/test-track.gpx" "$WORK/walk.gpx"
cp "$SRC/data/test-map.osm" "$WORK/walk.osm"
LOG=$XS_DIR/viewer.log
unset LC_ALL LANGUAGE
export LANG=C.UTF-8

# wait_log REGEX [TIMEOUT]: waits until a line of the viewer's log matches.
wait_log() { XS_WATCH=$LOG xs_wait_output "$1" "${2:-$XS_TIMEOUT}"; }
# wait_count REGEX N: waits until N lines of the log match.
wait_count() { XS_WATCH=$LOG xs_wait_lines "$1" "$2"; }
frames() { grep -c 'Frame presented' "$LOG" || true; }
# track_name FILE: the first track's name as gpxpy reads it.
track_name() {
  /usr/bin/python3 -c 'import sys, gpxpy; print(gpxpy.parse(open(sys.argv[1], encoding="utf-8")).tracks[0].name)' "$1"
}
# first_lat FILE: the first track's first latitude as gpxpy reads it.
first_lat() {
  /usr/bin/python3 -c 'import sys, gpxpy; print(gpxpy.parse(open(sys.argv[1], encoding="utf-8")).tracks[0].segments[0].points[0].latitude)' "$1"
}

# start ARGS...: the viewer on walk.gpx, shown with its map.
start() {
  : >"$LOG"
  TARNVIK_LOG_FRAMES=1 xs_start "$VIEWER" --log "$LOG" "$@" "$WORK/walk.gpx"
  wait_log 'Status: walk\.osm  \|  [0-9]+ (map ways loaded|Kartenwege geladen)'
  wait_log 'Frame presented'
  xs_wait_titled "walk.gpx — $VERSION" "$XS_TIMEOUT" exact
  xs_focus
}
close() {
  python3 "$XCLOSE" "$XS_WID" || xs_fail "could not ask the window to close"
  xs_wait_exit || xs_fail "the viewer ended with status $?"
}

# edit_x WIDTH: the drop-down's centre, right of "Options", 68 px left of the right edge.
edit_x() { echo $(($1 - 68)); }
EDIT_Y=250
# entry_y K: the centre of the list's K-th entry (0 is the title "Edit").
entry_y() { echo $((EDIT_Y + 21 + 21 * $1)); }
# list_open FILE WIDTH: the screenshot shows the list open, its title entry
# highlighted in the toolkit's blue.
list_open() {
  local x y r g b
  read -r x y <<<"$(xs_window_origin)"
  read -r r g b <<<"$(xs_pixel "$1" $((x + $(edit_x "$2") + 20)) $((y + $(entry_y 0))))"
  (( b > 150 && r < 100 ))
}
# open_list FILE WIDTH: clicks the drop-down and waits until FILE shows its list.
open_list() {
  xs_click "$(edit_x "$2")" "$EDIT_Y"
  xs_shot_until "$1" list_open "$1" "$2"
}
# choose K WIDTH: the drop-down opened and its K-th entry clicked.
choose() {
  open_list "$XS_DIR/list.png" "$2"
  xs_click "$(edit_x "$2")" "$(entry_y "$1")"
}
# rename_dialog TITLE: waits for the rename dialog and focuses it.
rename_dialog() {
  xs_wait_titled "$1" "$XS_TIMEOUT" exact
  wait_log "Dialog frame presented: $1"
  xs_focus
}

# --- English, the design size: the list, then Reverse from it.
original_lat=$(first_lat "$WORK/walk.gpx")
original_name=$(track_name "$WORK/walk.gpx")
start
open_list "$SHOTS/edit-menu-en.png" 1100
xs_click "$(edit_x 1100)" "$(entry_y 7)"
wait_log "Status: Done: reverse"
xs_wait_titled "*walk.gpx — $VERSION" "$XS_TIMEOUT" exact
MAIN=$XS_WID

# Rename…: the dialog holds the name; a new one typed over it, Return renames.
choose 8 1100
rename_dialog "Rename track"
xs_screenshot "$SHOTS/edit-rename-en.png"
xs_key ctrl+a BackSpace
xs_type "Evening walk & back"
xs_key Return
wait_log "Status: Done: rename"
XS_WID=$MAIN
xs_focus
xs_key ctrl+s
wait_log "Status: Saved walk\\.gpx"
[[ "$(track_name "$WORK/walk.gpx")" == "Evening walk & back" ]] ||
  xs_fail "renamed and saved: gpxpy reads the name '$(track_name "$WORK/walk.gpx")'"
[[ "$(first_lat "$WORK/walk.gpx")" != "$original_lat" ]] || xs_fail "saved: the track is not reversed"

# Undo takes the name back; Escape in the dialog changes nothing.
xs_key ctrl+z
wait_log "Status: Undone: rename"
choose 8 1100
rename_dialog "Rename track"
xs_type "Not this"
xs_key Escape
xs_wait_titled "*walk.gpx — $VERSION" "$XS_TIMEOUT" exact
XS_WID=$MAIN
xs_focus
xs_key ctrl+s
wait_count "Status: Saved walk\\.gpx" 2
[[ "$(track_name "$WORK/walk.gpx")" == "$original_name" ]] ||
  xs_fail "undone and cancelled: gpxpy reads the name '$(track_name "$WORK/walk.gpx")', not '$original_name'"
(( $(grep -c "Status: Done: rename" "$LOG") == 1 )) || xs_fail "Escape renamed the track"
close

# --- German at the smallest size: the list beside "Optionen".
export LANGUAGE=de
start --window-size 850x650
open_list "$SHOTS/edit-menu-de-850.png" 850
xs_key Escape
close
xs_note "the Edit list, reverse and rename from it, undo, Escape: as expected"
