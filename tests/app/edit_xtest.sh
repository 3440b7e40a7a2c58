#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Editing and saving as a person does: the last point of the first track
# deleted with End and Delete, Ctrl+S, Ctrl+Z, Ctrl+S again; each file read
# back by python3-gpxpy and compared with the original; the title marks the
# unsaved file; closing the window with an unsaved edit asks, and Return
# (Save) saves before the viewer ends. Screenshots in SHOT_DIR.
#
#   edit_xtest.sh BIN_DIR SOURCE_DIR SHOT_DIR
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
cp "$WORK/walk.gpx" "$WORK/original.gpx"
LOG=$XS_DIR/viewer.log

# wait_log REGEX [TIMEOUT]: waits until a line of the viewer's log matches.
wait_log() { XS_WATCH=$LOG xs_wait_output "$1" "${2:-$XS_TIMEOUT}"; }
# wait_count REGEX N: waits until N lines of the log match.
wait_count() { XS_WATCH=$LOG xs_wait_lines "$1" "$2"; }

# points FILE: the point counts of the tracks, routes and waypoints as gpxpy reads them.
points() {
  /usr/bin/python3 - "$1" <<'PY'
import sys, gpxpy
g = gpxpy.parse(open(sys.argv[1], encoding="utf-8"))
print(" ".join([str(sum(len(s.points) for s in t.segments)) for t in g.tracks]
               + [str(len(r.points)) for r in g.routes] + [str(len(g.waypoints))]))
PY
}
# same_points A B: gpxpy reads the same positions, heights and times from both.
same_points() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys, gpxpy
def read(path):
    g = gpxpy.parse(open(path, encoding="utf-8"))
    pts = lambda ps: [(p.latitude, p.longitude, p.elevation, p.time) for p in ps]
    return ([(t.name, [pts(s.points) for s in t.segments]) for t in g.tracks],
            [(r.name, pts(r.points)) for r in g.routes], [(w.name, pts([w])) for w in g.waypoints])
sys.exit(0 if read(sys.argv[1]) == read(sys.argv[2]) else 1)
PY
}

read -r first rest <<<"$(points "$WORK/original.gpx")"
expected_after="$((first - 1)) $rest"

: >"$LOG"
TARNVIK_LOG_FRAMES=1 xs_start "$VIEWER" --log "$LOG" "$WORK/walk.gpx"
wait_log "Status: walk\\.osm  \\|  [0-9]+ map ways loaded" 30
wait_log "Frame presented"
xs_wait_titled "walk.gpx — $VERSION" "$XS_TIMEOUT" exact
xs_focus

# The last point deleted: the title marks the file.
xs_key End
xs_key Delete
wait_log "Status: Done: delete 1 point"
xs_wait_titled "*walk.gpx — $VERSION" "$XS_TIMEOUT" exact
xs_screenshot "$SHOTS/edit-deleted.png"

xs_key ctrl+s
wait_count "Status: Saved walk\\.gpx" 1
xs_wait_titled "walk.gpx — $VERSION" "$XS_TIMEOUT" exact
[[ "$(points "$WORK/walk.gpx")" == "$expected_after" ]] ||
  xs_fail "saved: gpxpy reads $(points "$WORK/walk.gpx"), not $expected_after"

# Undone and saved again: the original's points, and its very bytes.
xs_key ctrl+z
wait_log "Status: Undone: delete 1 point"
xs_wait_titled "*walk.gpx — $VERSION" "$XS_TIMEOUT" exact
xs_key ctrl+s
wait_count "Status: Saved walk\\.gpx" 2
same_points "$WORK/walk.gpx" "$WORK/original.gpx" || xs_fail "undone and saved: other points"
cmp -s "$WORK/walk.gpx" "$WORK/original.gpx" || xs_fail "undone and saved: other bytes"
xs_screenshot "$SHOTS/edit-undone-saved.png"

# An unsaved edit when the window is closed: the question, and Save.
xs_key Delete
wait_count "Status: Done: delete 1 point" 2
python3 "$XCLOSE" "$XS_WID" || xs_fail "could not ask the window to close"
xs_wait_titled "Unsaved changes" "$XS_TIMEOUT" exact
wait_log "Dialog frame presented: Unsaved changes"
xs_screenshot "$SHOTS/edit-question.png"
xs_focus
xs_key Return
xs_wait_exit || xs_fail "the viewer ended with status $?"
[[ "$(points "$WORK/walk.gpx")" == "$expected_after" ]] ||
  xs_fail "saved on closing: gpxpy reads $(points "$WORK/walk.gpx"), not $expected_after"
xs_note "edit, save, undo, save and the question on closing: as expected"
