#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Frames a second while the view of a big track is dragged, in a private X
# server: the viewer opens a generated one-track GPX file of POINTS points (a
# walk recorded once a second, bench/gpx/gpx_generate) on the default map,
# then xdotool holds the right button over the canvas and moves the pointer
# back and forth by 3 pixels every 8 ms (about 125 motion events a second,
# more than the loop's 60 frames) for DRAG_SECONDS (default 5). The viewer
# runs with TARNVIK_LOG_FRAMES=1 and logs every frame it presents; the frames
# logged during the drag over its wall time are the figure. Peer in the same
# run: the same drag over the built-in sample (2,000 points), which shows what
# the loop and the window manage with a track that costs nothing to draw.
# Each is run with SDL's default renderer (without GPU: Mesa's llvmpipe) and
# with SDL_RENDER_DRIVER=software. Prints a Markdown table.
#
#   bench/app/drag.sh                 # 100,000 and 1,000,000 points
#   POINTS="100000" bench/app/drag.sh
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
  sleep 1
  xdotool mousemove --window "$wid" 600 300 mousedown 3
  local moves=() n=$(( seconds * 125 / 2 ))
  for ((i = 0; i < n; ++i)); do
    moves+=(mousemove_relative -- 3 0 sleep 0.008 mousemove_relative -- -3 0 sleep 0.008)
  done
  local f0 f1 t0 t1
  f0=$(frames "$log")
  t0=$(date +%s%N)
  xdotool "${moves[@]}"
  t1=$(date +%s%N)
  f1=$(frames "$log")
  xdotool mouseup 3
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v f=$((f1 - f0)) -v ns=$((t1 - t0)) 'BEGIN { printf "%.1f\n", f / (ns / 1e9) }'
}

echo "| dragging for ${seconds} s | default (OpenGL: llvmpipe) | software |"
echo "|---|---:|---:|"
echo "| peer: the sample (2,000 points) | $(measure) fps | $(SDL_RENDER_DRIVER=software measure) fps |"
for points in $sizes; do
  file=$(generated_track "$points")
  echo "| $points points | $(measure "$file" data/data.osm) fps |" \
    "$(SDL_RENDER_DRIVER=software measure "$file" data/data.osm) fps |"
done
