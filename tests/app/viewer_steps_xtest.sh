#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real viewer in a private X server, through a folder of device exports:
# a file that begins with an empty track shows its first track with points
# and that track's map; a track of the file elsewhere gets its own map; a
# file of nothing but an empty track clears the graph; Ctrl+N and Ctrl+P
# step past files they cannot open and name them. Every status line goes to
# the log file (--log), which the checks wait for.
#
#   viewer_steps_xtest.sh BIN_DIR SOURCE_DIR SHOT_DIR
#
# Screenshots are kept in SHOT_DIR/steps-*.png for a person to look at.
set -euo pipefail
BIN=$1
SRC=$2
SHOTS=$3
source "$XS_SUPPORT/xsession.sh"
mkdir -p "$SHOTS"
xs_require python3 convert xwininfo

TITLE="Tarnvik 0.1.0"
NEXT_TRACK="430 21"
GRAPH_RECT=(340 564 520 130)
HEIGHT_LINE="rgb(31,107,173)"

# The window titled $TITLE (xwininfo reads every title as UTF-8).
wait_window() { xs_wait_titled "$TITLE"; }
focus() { xs_focus; }

last_status() { grep -E '^\[[0-9]+\] Status: ' "$LOG" | tail -n 1 | sed 's/^\[[0-9]*\] Status: //'; }

# expect_status REGEX: waits until the latest status line matches.
expect_status() {
  local waited=0
  until last_status | grep -Eq -- "$1"; do
    (( waited++ > XS_TIMEOUT * 20 )) && xs_fail "status '$(last_status)' does not match '$1'"
    sleep 0.05
  done
  xs_note "status: $(last_status)"
}

# height_pixels NAME: a screenshot NAME, and how many pixels of the graph
# have the colour of the height line.
height_pixels() {
  local origin
  xs_screenshot "$SHOTS/steps-$1.png"
  origin=$(xs_window_origin)
  convert "$SHOTS/steps-$1.png" \
    -crop "${GRAPH_RECT[2]}x${GRAPH_RECT[3]}+$((${origin% *} + GRAPH_RECT[0]))+$((${origin#* } + GRAPH_RECT[1]))" \
    +repage -fuzz 3% -transparent "$HEIGHT_LINE" -alpha extract -negate \
    -format '%[fx:round(mean*w*h)]' info:
}

# wait_graph NAME OP COUNT: takes screenshots until the height line's pixel
# count in the graph compares so (-gt, -lt) with COUNT.
wait_graph() {
  local waited=0 count
  while :; do
    count=$(height_pixels "$1")
    [ "$count" "$2" "$3" ] && break
    (( waited++ > XS_TIMEOUT * 4 )) && xs_fail "graph $1: $count height pixels, not $2 $3"
    sleep 0.25
  done
  xs_note "graph $1: $count height pixels"
}

xs_start_display
WORK=$XS_DIR/work
mkdir -p "$WORK/server" "$WORK/folder"
python3 "$SRC/tests/map/overpass_server.py" --log-dir "$WORK/server" >"$WORK/server.out" &
server=$!
trap 'kill $server 2>/dev/null; xs_cleanup' EXIT
waited=0
until grep -q '^PORT ' "$WORK/server.out"; do
  (( waited++ > 100 )) && xs_fail "the test server did not start"
  sleep 0.05
done
export TARNVIK_OVERPASS_URL="http://127.0.0.1:$(sed -n 's/^PORT //p' "$WORK/server.out")/good/api/interpreter"
export XDG_CACHE_HOME=$WORK/cache

# a-export: an empty "ACTIVE LOG", the walk on the map beside the file, and
# a track far from it (where the test server's one way lies).
cat >"$WORK/folder/a-export.gpx" <<'GPX'
<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="device">
<trk><name>ACTIVE LOG</name><trkseg></trkseg></trk>
<trk><name>Walk</name><trkseg>
<trkpt lat="48.1355" lon="10.0690"><ele>530</ele><time>2024-05-01T07:00:00Z</time></trkpt>
<trkpt lat="48.1360" lon="10.0695"><ele>545</ele><time>2024-05-01T07:01:00Z</time></trkpt>
<trkpt lat="48.1365" lon="10.0700"><ele>535</ele><time>2024-05-01T07:02:00Z</time></trkpt>
</trkseg></trk>
<trk><name>Far</name><trkseg>
<trkpt lat="48.0001" lon="11.0001"><ele>500</ele><time>2024-05-02T07:00:00Z</time></trkpt>
<trkpt lat="48.0009" lon="11.0009"><ele>520</ele><time>2024-05-02T07:01:00Z</time></trkpt>
</trkseg></trk>
</gpx>
GPX
cp "$SRC/data/test-map.osm" "$WORK/folder/a-export.osm"
printf '<?xml version="1.0"?>\n<gpx version="1.1" creator="device"></gpx>\n' >"$WORK/folder/b-no-tracks.gpx"
printf 'this is no GPX file\n' >"$WORK/folder/c-notes.gpx"
cat >"$WORK/folder/d-empty-log.gpx" <<'GPX'
<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="device">
<trk><name>ACTIVE LOG</name><trkseg></trkseg></trk>
</gpx>
GPX
besideSum=$(md5sum <"$WORK/folder/a-export.osm")

LOG=$XS_DIR/viewer.log
: >"$LOG"
xs_start "$BIN/tarnvik" --log "$LOG" "$WORK/folder/a-export.gpx"
# The window that presents frames: SDL may replace the one it maps first.
xs_wait_until "$XS_TIMEOUT" "no frame presented" grep -q 'Frame presented' "$LOG"
wait_window

# The walk, not the empty log, with the map beside the file.
expect_status '^a-export\.osm  \|  [0-9]+ map ways loaded$'
grep -Eq 'Status: a-export\.gpx  \|  Walk  \|  3 points' "$LOG" || xs_fail "the walk was not selected"
grep -q 'The selected track contains no track points' "$LOG" && xs_fail "a message about the empty track"
wait_graph walk -gt 100

# The far track: its map is downloaded into the cache folder; the map
# beside the file stays as it was.
xs_click $NEXT_TRACK
expect_status '^a-export-[0-9a-f]{16}\.osm  \|  1 map way loaded$'
[[ -f "$WORK/server/good.request" ]] || xs_fail "the server was not asked"
[[ $(md5sum <"$WORK/folder/a-export.osm") == "$besideSum" ]] || xs_fail "the map beside the file changed"
xs_screenshot "$SHOTS/steps-far.png"

# Ctrl+N past a file without tracks and one that is not GPX, each named.
focus
xs_key ctrl+n
expect_status '^Skipped b-no-tracks\.gpx .*b-no-tracks\.gpx'
xs_key ctrl+n
expect_status '^Skipped c-notes\.gpx '
xs_screenshot "$SHOTS/steps-skipped.png"
# A file of nothing but an empty track: the graph shows no profile.
xs_key ctrl+n
expect_status '^Selected track contains no track points$'
wait_graph empty -lt 5
grep -q 'The selected track contains no track points' "$LOG" && xs_fail "a message about the empty track"

# And back: past the two again to the export, its walk and map.
xs_key ctrl+p
expect_status '^Skipped c-notes\.gpx '
xs_key ctrl+p
expect_status '^Skipped b-no-tracks\.gpx '
xs_key ctrl+p
expect_status '^a-export\.osm  \|  [0-9]+ map ways loaded$'
wait_graph back -gt 100

python3 "$SRC/tests/app/xclose.py" "$XS_WID" || xs_fail "could not ask the window to close"
xs_wait_exit || xs_fail "the viewer ended with status $?"
echo "PASS"
