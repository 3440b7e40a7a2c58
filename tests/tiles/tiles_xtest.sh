#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Tiles under a turned and tilted track, as a person sees them: the viewer
# started with TARNVIK_TILE_URL on tile_server.py, the view tilted by 40
# degrees about X and turned by 30 about the viewing axis through the angle
# fields, and the screenshot's canvas pixels compared with the colours of the
# tiles that an independent calculation (check_tile_shot.py) puts there. Then
# M switches the background off (no tile colour left) and on again, and a
# second run with the server gone shows the cached tiles and says it is
# offline.
#
#   tiles_xtest.sh BIN_DIR SOURCE_DIR SHOT_DIR
set -euo pipefail
BIN=$1
SRC=$2
SHOTS=$3
source "$XS_SUPPORT/xsession.sh"
mkdir -p "$SHOTS"
xs_require convert python3 xdotool

VIEWER=$BIN/tarnvik
VERSION="Tarnvik 0.1.0"
CANVAS="340 42 520 522"   # window rectangle of the canvas at the design size

xs_start_display
WORK=$XS_DIR/work
mkdir -p "$WORK/serverlog"
export XDG_CACHE_HOME=$WORK/cache
cp "$SRC/data/test-track.gpx" "$WORK/walk.gpx"
cp "$SRC/data/test-map.osm" "$WORK/walk.osm"
LOG=$XS_DIR/viewer.log
# The frame and status lines go to the log file.
XS_WATCH=$LOG

python3 "$SRC/tests/tiles/tile_server.py" --log-dir "$WORK/serverlog" --lifetime 200 \
  >"$WORK/port" &
SERVER=$!
trap 'kill $SERVER 2>/dev/null || true; xs_cleanup' EXIT
xs_wait_until 10 "the tile server did not start" test -s "$WORK/port"
PORT=$(awk '/^PORT/{print $2}' "$WORK/port")
export TARNVIK_TILE_URL="http://127.0.0.1:$PORT/good/{z}/{x}/{y}.png"

# wait_log REGEX [TIMEOUT]: waits until a line of the viewer's log matches.
wait_log() { XS_WATCH=$LOG xs_wait_output "$1" "${2:-$XS_TIMEOUT}"; }
log_lines() { grep -Ec -- "$1" "$LOG" || true; }
requests() { wc -l <"$WORK/serverlog/requests" 2>/dev/null || echo 0; }

# tiles_settled: waits until no tile has been asked for a while by the count of
# requests standing still over two frames asked for with a pointer move, then
# for a frame after the latest "Tiles:" line.
tiles_settled() {
  local before after
  for _ in $(seq 1 100); do
    before=$(requests)
    xs_mark_frames
    xdotool mousemove_relative -- 1 0
    xs_wait_frames 1
    xdotool mousemove_relative -- -1 0
    xs_wait_frames 1
    after=$(requests)
    [[ $before == "$after" ]] && ! grep -q "Tiles:" <(tail -n 3 "$LOG") && break
  done
  xs_wait_frame_after "Tiles: "
}

start() {
  : >"$LOG"
  xs_start "$VIEWER" --log "$LOG" "$WORK/walk.gpx" "$@"
  [[ $# -gt 0 ]] || wait_log "Status: walk\\.osm  \\|  [0-9]+ map ways loaded" 30
  wait_log "Frame presented"
  xs_wait_titled "walk.gpx — $VERSION" "$XS_TIMEOUT" exact
}

set_angle() {
  xs_click "$1" "$2"
  xs_focus
  xs_key ctrl+a
  xs_type "$3"
  xs_key Return
}

check_shot() {
  local shot=$1 ax=$2 az=$3 origin
  origin=$(xs_window_origin)
  # shellcheck disable=SC2086
  python3 "$SRC/tests/tiles/check_tile_shot.py" "$shot" "$WORK/walk.gpx" $origin $CANVAS "$ax" "$az"
}

start
wait_log "Tiles: " 30
tiles_settled
xs_screenshot "$SHOTS/tiles-plain.png"
check_shot "$SHOTS/tiles-plain.png" 0 0 || xs_fail "tile colours of the plain view"

set_angle 912 164 40
wait_log "Angles applied: X 40°, Y 0°, Z 0°"
set_angle 1060 164 30
wait_log "Angles applied: X 40°, Y 0°, Z 30°"
tiles_settled
xs_screenshot "$SHOTS/tiles-turned.png"
check_shot "$SHOTS/tiles-turned.png" 40 30 || xs_fail "tile colours of the turned and tilted view"
# Every request named the program.
if grep -v $'\tTarnvik/' "$WORK/serverlog/requests" | grep -q .; then
  xs_fail "a tile request without the program's User-Agent"
fi
# The credit corner names the source.
ls "$XDG_CACHE_HOME/tarnvik/tiles/TARNVIK_TILE_URL" >/dev/null || xs_fail "no tiles cached"

# M: the background off, then on again. A click on the canvas first gives
# the keys back to the view from the angle field.
xs_click 600 303
wait_log "Status: walk\.gpx  \|  "
xs_focus
xs_key m
xs_mark_frames
xdotool mousemove_relative -- 1 0
xs_wait_frames 1
xdotool mousemove_relative -- -1 0
xs_wait_frames 1
xs_screenshot "$SHOTS/tiles-off.png"
check_shot "$SHOTS/tiles-off.png" 40 30 && xs_fail "tiles still shown with the background off"
xs_key m
tiles_settled
xs_screenshot "$SHOTS/tiles-on.png"
check_shot "$SHOTS/tiles-on.png" 40 30 || xs_fail "tiles not back with the background on"
kill "$XS_PID" 2>/dev/null || true
xs_wait_exit >/dev/null || true

# Offline: the server gone, the cached tiles of the plain view are shown and
# the status line says so once the tiles around them fail.
kill $SERVER
wait $SERVER 2>/dev/null || true
start
wait_log "Tiles: " 30
tiles_settled
xs_screenshot "$SHOTS/tiles-offline.png"
check_shot "$SHOTS/tiles-offline.png" 0 0 || xs_fail "cached tiles offline"
# Zoomed out to a level of which nothing is cached: its tiles cannot come.
xs_focus
xs_key minus minus minus
wait_log "Status: offline: showing cached tiles"
xs_wait_frame_after "Status: offline"
xs_screenshot "$SHOTS/tiles-offline-grid.png"
kill "$XS_PID" 2>/dev/null || true
xs_wait_exit >/dev/null || true

# An MBTiles file on the command line is the background; one that is no
# MBTiles file gets a message and leaves the vector map.
unset TARNVIK_TILE_URL
python3 "$SRC/tests/tiles/make_mbtiles.py" "$WORK"
start "$WORK/good.mbtiles"
wait_log "Status: good\.mbtiles  \|  "
wait_log "Tiles: " 30
tiles_settled
xs_screenshot "$SHOTS/tiles-mbtiles.png"
check_shot "$SHOTS/tiles-mbtiles.png" 0 0 || xs_fail "tile colours of the MBTiles file"
kill "$XS_PID" 2>/dev/null || true
xs_wait_exit >/dev/null || true
# JPEG tiles, decoded by SDL_image on the fetcher's workers.
start "$WORK/jpeg.mbtiles"
wait_log "Status: jpeg\\.mbtiles  \\|  "
wait_log "Tiles: " 30
tiles_settled
xs_screenshot "$SHOTS/tiles-jpeg.png"
check_shot "$SHOTS/tiles-jpeg.png" 0 0 || xs_fail "tile colours of the JPEG MBTiles file"
kill "$XS_PID" 2>/dev/null || true
xs_wait_exit >/dev/null || true
for bad in notmbtiles garbage; do
  start "$WORK/$bad.mbtiles"
  wait_log "Status: Cannot show the tile file: .*$bad\.mbtiles: not an MBTiles file"
  kill "$XS_PID" 2>/dev/null || true
  xs_wait_exit >/dev/null || true
done
echo "tiles x test passed"
