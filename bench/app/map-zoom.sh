#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The main thread while a 100 MB map is zoomed, in a private X server: the
# viewer shows a 10,000-point track (bench/gpx/gpx_generate) with a 100 MB
# map beside it (bench/osm/osm-bench-generate, about 47,000 ways). With the
# pointer moving back and forth over the canvas by 3 pixels every 8 ms
# (each motion asks for a frame), "+" zooms in four steps and "-" out again,
# one step every 0.7 s; every step needs a new map picture. (Keys, not the
# wheel: xdotool's wheel clicks stall the X server's input for some 70 ms
# each, also when the viewer draws no map at all.) The
# viewer runs with TARNVIK_LOG_FRAMES=1 and logs every frame it presents; the
# figures are the longest time between two presented frames (the longest
# the window was frozen) and the frames a second, against the peer in the
# same run: the same pointer motion for the same time without zooming.
# OLD_BIN=DIR measures the viewer DIR/tarnvik as well (an older build).
# Prints a Markdown table.
#
#   bench/app/map-zoom.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
./scripts/build.sh >/dev/null
dir=build/bench-app
mkdir -p "$dir"
[[ -f "$dir/zoom.gpx" ]] || build/bin/gpx_generate 10000 "$dir/zoom.gpx" >/dev/null
[[ -f "$dir/zoom.osm" ]] || build/bin/osm-bench-generate 100 "$dir/zoom.osm" >/dev/null
source tests/support/xsession.sh
xs_start_display >/dev/null
source bench/app/window.sh

# gaps LOG FROM: frames presented after line FROM of LOG, their longest gap
# (ms) and their rate over the span from the first to the last: "gap fps".
gaps() {
  tail -n +"$(($2 + 1))" "$1" | awk '/Frame presented/ {
      t = $(NF - 3) + 0
      if (n++ > 0 && t - last > gap) gap = t - last
      if (n == 1) first = t
      last = t
    }
    END { printf "%.0f %.1f\n", gap, (n > 1 ? (n - 1) / ((last - first) / 1000) : 0) }'
}

# measure BIN ZOOM: starts BIN/tarnvik on the track, waits until its map is
# read and drawn, then moves the pointer for 6.3 s, zooming when ZOOM is 1;
# prints "gap fps" (the log is kept as map-zoom-ZOOM.log).
measure() {
  local log=$dir/map-zoom-$2.log
  rm -f "$log"
  TARNVIK_LOG_FRAMES=1 "$1/tarnvik" --log "$log" "$dir/zoom.gpx" >/dev/null 2>&1 &
  local pid=$!
  local wid
  wid=$(window_id "Tarnvik " 2400)
  local waited=0
  until grep -q 'Read zoom.osm in' "$log" 2>/dev/null; do
    (( waited++ > 1200 )) && { echo "map not read" >&2; kill "$pid"; exit 1; }
    sleep 0.05
  done
  sleep 2  # the first picture of the map
  xdotool mousemove --window "$wid" 600 300
  # The window may still be mapped: focus it until it has the focus.
  for ((i = 0; i < 50; ++i)); do
    xdotool windowfocus "$wid" 2>/dev/null || true
    [[ $(xdotool getwindowfocus 2>/dev/null) == "$wid" ]] && break
    sleep 0.1
  done
  local moves=() step
  for step in plus plus plus plus minus minus minus minus none; do
    for ((i = 0; i < 22; ++i)); do
      moves+=(mousemove_relative -- 3 0 sleep 0.008 mousemove_relative -- -3 0 sleep 0.008)
    done
    if [[ $2 == 1 && $step != none ]]; then moves+=(key "$step"); fi
    for ((i = 0; i < 22; ++i)); do
      moves+=(mousemove_relative -- 3 0 sleep 0.008 mousemove_relative -- -3 0 sleep 0.008)
    done
  done
  local from
  from=$(wc -l <"$log")
  xdotool "${moves[@]}"
  sleep 0.5
  if [[ $2 == 1 ]] && (( $(tail -n +"$((from + 1))" "$log" | grep -c 'Status: Zoom: ' || true) < 8 )); then
    echo "the zoom keys did not reach the window" >&2
  fi
  gaps "$log" "$from"
  { grep -o 'Drew the map picture in [0-9]* ms' "$log" || true; } | tail -n 8 | awk '{ s += $(NF - 1); if ($(NF - 1) > m) m = $(NF - 1) }
    END { if (NR) printf "%d pictures, %.0f ms on average, %d ms at most\n", NR, s / NR, m }' >"$dir/map-zoom.pictures"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

row() {
  local name=$1 bin=$2 gap fps peerGap peerFps pictures
  read -r gap fps <<<"$(measure "$bin" 1)"
  pictures=$(cat "$dir/map-zoom.pictures" 2>/dev/null || true)
  rm -f "$dir/map-zoom.pictures"
  read -r peerGap peerFps <<<"$(measure "$bin" 0)"
  echo "| $name | $gap ms | $fps fps | $peerGap ms | $peerFps fps | ${pictures:--} |"
}

echo "| viewer | zooming: longest frame gap | frames | peer, no zoom: longest gap | frames | new pictures |"
echo "|---|---:|---:|---:|---:|---|"
row "this build" build/bin
if [[ -n "${OLD_BIN:-}" ]]; then row "$OLD_BIN" "$OLD_BIN"; fi
