#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Frames a second while the view of a big track is dragged, in a private X
# server: the viewer opens a generated one-track GPX file of POINTS points (a
# walk recorded once a second, bench/gpx/gpx_generate) with a 100 MB map
# under it (bench/osm/osm-bench-generate 100, beside the track), then
# xdotool drags the view with the right button in one direction, in strokes
# of 420 pixels (3 pixels every 8 ms, about 125 motion events a second, more
# than the loop's 60 frames), the button let go and the pointer brought back
# between strokes, for DRAG_SECONDS (default 5): some four canvas widths, so
# that the drag leaves the kept layer of the track and the kept map picture
# and both are drawn anew on the way. The viewer runs with
# TARNVIK_LOG_FRAMES=1 and logs every frame it presents; the frames logged
# during the drag over its wall time are the figure, with the longest gap
# between two of them. Peer in the same run: the same drag over the
# built-in sample (2,000 points) on its default map. Each is run with the
# viewer's default renderer and with OpenGL (SDL_RENDER_DRIVER=opengl;
# without GPU, Mesa's llvmpipe). Prints a Markdown table.
#
#   bench/app/drag.sh                 # 100,000 and 1,000,000 points
#   POINTS="100000" bench/app/drag.sh
#   WIGGLE=1 bench/app/drag.sh        # the earlier drag: +-3 pixels in place
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${DRAG_SECONDS:-5}
sizes=${POINTS:-100000 1000000}
source bench/app/window.sh
start_bench_display

# frames LOG: frames presented so far.
frames() { grep -c "Frame presented" "$1" || true; }

# measure [FILE]: starts the viewer (on FILE, or the sample), waits for its
# first frame, drags, prints "fps".
measure() {
  local log=$dir/drag.log
  start_logged_viewer "$log" "$@"
  local pid=$VIEWER_PID wid=$VIEWER_WID
  local waited=0
  until [[ -f "$log" ]] && (( $(frames "$log") > 0 )); do
    (( waited++ > 1200 )) && { echo "no frame" >&2; kill "$pid"; exit 1; }
    sleep 0.05
  done
  if [[ $# -gt 0 && -f ${1%.gpx}.osm ]]; then
    until grep -q "Read $(basename "${1%.gpx}").osm in" "$log" 2>/dev/null; do
      (( waited++ > 2400 )) && { echo "map not read" >&2; kill "$pid"; exit 1; }
      sleep 0.05
    done
  fi
  sleep 2  # the first pictures
  local moves=() f0 f1 t0 t1 from
  if [[ -n ${WIGGLE:-} ]]; then
    moves=(mousemove --window "$wid" 600 300 mousedown 3)
    local n=$(( seconds * 125 / 2 ))
    for ((i = 0; i < n; ++i)); do
      moves+=(mousemove_relative -- 3 0 sleep 0.008 mousemove_relative -- -3 0 sleep 0.008)
    done
    moves+=(mouseup 3)
  else
    local strokes=$(( seconds * 125 / 140 ))  # 140 moves a stroke
    for ((k = 0; k < strokes; ++k)); do
      moves+=(mousemove --window "$wid" 340 300 mousedown 3)
      for ((i = 0; i < 140; ++i)); do moves+=(mousemove_relative -- 3 0 sleep 0.008); done
      moves+=(mouseup 3)
    done
  fi
  from=$(wc -l <"$log")
  f0=$(frames "$log")
  t0=$(date +%s%N)
  xdotool "${moves[@]}"
  t1=$(date +%s%N)
  f1=$(frames "$log")
  DRAG_GAP=$(tail -n +"$((from + 1))" "$log" | awk '/Frame presented/ {
      t = $(NF - 3) + 0; if (n++ > 0 && t - last > gap) gap = t - last; last = t }
    END { printf "%.0f", gap }')
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v f=$((f1 - f0)) -v ns=$((t1 - t0)) -v gap="$DRAG_GAP" \
    'BEGIN { printf "%.1f fps, longest gap %d ms\n", f / (ns / 1e9), gap }'
}

echo "| dragging for ${seconds} s | default renderer | OpenGL (SDL_RENDER_DRIVER=opengl) |"
echo "|---|---:|---:|"
echo "| peer: the sample (2,000 points) | $(measure) | $(SDL_RENDER_DRIVER=opengl measure) |"
for points in $sizes; do
  file=$(generated_track "$points")
  [[ -f ${file%.gpx}.osm ]] || build/bin/osm-bench-generate 100 "${file%.gpx}.osm" >/dev/null
  echo "| $points points, 100 MB map under it | $(measure "$file") |" \
    "$(SDL_RENDER_DRIVER=opengl measure "$file") |"
done
