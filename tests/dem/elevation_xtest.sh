#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Heights from elevation data in the window, used as a person does: a track
# without heights over a generated tile (a cone) opened with --dem, the status
# line and the tree saying the heights came from the model, the graph showing
# the cone's profile, the canvas its relief shading; then the option "Heights from elevation data" clicked,
# the file read again, and the status saying every point took the model's.
#
#   elevation_xtest.sh BIN_DIR SHOT_DIR
set -euo pipefail
BIN=$1
SHOTS=$2
source "$XS_SUPPORT/xsession.sh"
mkdir -p "$SHOTS"
xs_require python3 convert

xs_start_display
WORK=$XS_DIR/work
mkdir -p "$WORK/dem"
LOG=$XS_DIR/viewer.log

# N47E011: a cone of 3000 m at the tile's centre, 10 m lower a sample.
python3 - "$WORK" <<'PY'
import math, struct, sys
work = sys.argv[1]
side = 1201
rows = []
for r in range(side):
    rows.append(struct.pack(">%dh" % side,
                            *[max(0, math.floor(3000 - 10 * math.hypot(r - 600, c - 600)))
                              for c in range(side)]))
open(work + "/dem/N47E011.hgt", "wb").write(b"".join(rows))
# Across the cone from west to east along 47.5 N, no heights; the last
# point has one of its own (so the option has something to replace).
with open(work + "/cone.gpx", "w") as f:
    f.write('<?xml version="1.0"?>\n<gpx version="1.1" creator="x test">'
            '<trk><name>cone</name><trkseg>\n')
    for i in range(41):
        lon = 11.3 + 0.01 * i
        ele = "<ele>500</ele>" if i == 40 else ""
        f.write('<trkpt lat="47.5" lon="%.4f">%s<time>2024-06-01T08:%02d:%02dZ</time></trkpt>\n'
                % (lon, ele, i // 6, (i % 6) * 10))
    f.write("</trkseg></trk></gpx>\n")
# A small map of its own, so that nothing is downloaded.
with open(work + "/cone.osm", "w") as f:
    f.write('<?xml version="1.0"?>\n<osm version="0.6">\n')
    for n, (lat, lon) in enumerate([(47.49, 11.3), (47.49, 11.7), (47.51, 11.7)], 1):
        f.write('<node id="%d" lat="%s" lon="%s"/>\n' % (n, lat, lon))
    f.write('<way id="1"><nd ref="1"/><nd ref="2"/><nd ref="3"/>'
            '<tag k="highway" v="track"/></way>\n</osm>\n')
PY

# dark_in FILE X Y W H: how many pixels of the window's rectangle are dark in
# the screenshot FILE.
dark_in() {
  local ox oy
  read -r ox oy < <(xs_window_origin)
  convert "$1" -crop "$4x$5+$((ox + $2))+$((oy + $3))" -colorspace Gray -threshold 40% \
    -negate -format '%[fx:int(mean*w*h+0.5)]' info:
}
# box_checked FILE / box_clear FILE: the inside of the option's box (its
# 8x8 middle, 874..882 x 556..564 in the window) shows its cross, or is clear.
box_checked() { (( $(dark_in "$1" 874 556 8 8) > 20 )); }
box_clear() { (( $(dark_in "$1" 874 556 8 8) < 5 )); }

# grey_at FILE X Y: the grey level (0 to 255) of a window pixel in FILE.
grey_at() {
  local ox oy
  read -r ox oy < <(xs_window_origin)
  convert "$1" -crop "9x9+$((ox + $2 - 4))+$((oy + $3 - 4))" -colorspace Gray \
    -format '%[fx:int(mean*255+0.5)]' info:
}
# relief_shown FILE: the relief shading lies under the track: with the light
# from the north-west the cone's west flank (left of the canvas) is lighter
# than its east flank (right), both below the track.
relief_shown() {
  local west east
  west=$(grey_at "$1" 400 460)
  east=$(grey_at "$1" 800 460)
  xs_note "relief: west flank $west, east flank $east"
  (( west > east + 8 ))
}

# wait_log REGEX: waits until a line of the viewer's log matches.
wait_log() { XS_WATCH=$LOG xs_wait_output "$1" "${2:-$XS_TIMEOUT}"; }

: >"$LOG"
xs_start "$BIN/tarnvik" --no-settings --window-size 1100x720 --log "$LOG" --dem "$WORK/dem" \
  "$WORK/cone.gpx" "$WORK/cone.osm"
wait_log "Status: .*Heights from elevation data: 40 points"
# The map read after the track names the heights again.
wait_log "Status: cone\.osm  \|  1 map way loaded · Heights from elevation data: 40 points"
XS_WATCH=$LOG
XS_FRAME_LINE="Frame presented"
xs_wait_lines "Frame presented" 1
xs_wait_titled "cone.gpx — Tarnvik 0.1.0" "$XS_TIMEOUT" exact
xs_focus
# The graph (height over distance, the default) shows the cone, the canvas
# its relief shading; the screenshots are looked at.
xs_shot_until "$SHOTS/elevation-missing.png" box_clear "$SHOTS/elevation-missing.png"
xs_shot_until "$SHOTS/elevation-missing.png" relief_shown "$SHOTS/elevation-missing.png"
xs_note "screenshot: $SHOTS/elevation-missing.png"

# The option below "OSM background": every point's height from the model.
xs_click 880 564
wait_log "Status: .*Heights from elevation data: 41 points"
xs_wait_frame_after "Heights from elevation data: 41 points"
xs_shot_until "$SHOTS/elevation-every.png" box_checked "$SHOTS/elevation-every.png"
xs_note "screenshot: $SHOTS/elevation-every.png"
