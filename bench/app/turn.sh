#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Frames a second while the view of a big track turns and zooms, in a private
# X server: the viewer opens a generated one-track GPX file of POINTS points
# (bench/gpx/gpx_generate: a walk recorded once a second, its line a few
# thousand pixels long at the fitted zoom) with a 100 MB map under it
# (bench/osm/osm-bench-generate 100, beside the track; MAP=elsewhere: the
# default map, which lies elsewhere), waits until the file and the map are
# read and its line's levels are made, then for MOVE_SECONDS
# (default 5) each of:
#   zoom    the zoom keys ("=" and "-") by turns every 8 ms: in and out, the
#           line projected anew each frame (xdotool sends wheel clicks at
#           only about 18 a second, too few to show the frame rate);
#   follow  "Follow direction" on and Page Up sent every 8 ms: the cursor
#           steps on and the view turns with its direction each frame;
#   button  the Z rotation button held (it repeats every 60 ms, so this is at
#           most 16 turns a second).
# TARNVIK_LOG_FRAMES=1 logs every presented frame; the frames logged during
# the movement over its wall time are the figure, with the longest gap
# between two of its frames and the main thread's CPU time per frame (which
# a busy machine changes less than the frame rate). Peer in the same run: the built-in sample (2,000
# points), which costs nothing to draw. The viewer's default renderer.
# Prints a Markdown table.
#
#   bench/app/turn.sh                 # 100,000 and 1,000,000 points
#   POINTS="1000000" bench/app/turn.sh
#   MAP=off bench/app/turn.sh         # with "OSM background" switched off
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${MOVE_SECONDS:-5}
sizes=${POINTS:-100000 1000000}
source bench/app/window.sh
start_bench_display

CANVAS_CENTRE=(600 303)
ROTATE_Z_LEFT=(1030 190)

# main_thread_ticks PID: the CPU time (user and system, in clock ticks) the
# process's main thread has used so far.
main_thread_ticks() { awk '{ print $14 + $15 }' "/proc/$1/task/$1/stat"; }

# stamps LOG: the times (ms) of the frames presented so far.
stamps() { grep -o "Frame presented [0-9.]*" "$1" | awk '{ print $3 }' || true; }

# measure MODE [FILES]: starts the viewer (on FILES, or the sample), moves
# the view, prints "fps, longest gap".
measure() {
  local mode=$1
  shift
  local log=$dir/turn.log
  start_logged_viewer "$log" "$@"
  local pid=$VIEWER_PID wid=$VIEWER_WID
  local waited=0
  # The file read (or the sample shown), then a moment for the line's levels
  # (made in half a second on an idle machine).
  until [[ -f "$log" ]] && grep -Eq "Read .* in [0-9]+ ms|Frame presented" "$log" &&
    { [[ $# -eq 0 ]] || grep -q "Read .* in [0-9]* ms" "$log"; } &&
    { [[ $# -eq 0 || ! -f ${1%.gpx}.osm ]] || grep -q "Read $(basename "${1%.gpx}").osm in" "$log"; }; do
    (( waited++ > 1200 )) && { echo "not read" >&2; kill "$pid"; exit 1; }
    sleep 0.05
  done
  sleep 3
  # MAP=off: the map's background switched off ("m"), so that only the track is drawn.
  if [[ ${MAP:-on} == off ]]; then
    xdotool mousemove --window "$wid" "${CANVAS_CENTRE[@]}" key m
    sleep 0.5
  fi
  local actions=() n=$(( seconds * 125 / 2 ))
  case $mode in
    zoom)
      xdotool mousemove --window "$wid" "${CANVAS_CENTRE[@]}"
      for ((i = 0; i < n; ++i)); do actions+=(key equal sleep 0.008 key minus sleep 0.008); done
      ;;
    follow)
      xdotool mousemove --window "$wid" "${CANVAS_CENTRE[@]}" key f
      sleep 0.5
      for ((i = 0; i < n; ++i)); do actions+=(key Page_Up sleep 0.008 key Page_Up sleep 0.008); done
      ;;
    button)
      xdotool mousemove --window "$wid" "${ROTATE_Z_LEFT[@]}" mousedown 1
      actions=(sleep "$seconds")
      ;;
  esac
  local f0 f1 t0 t1 c0 c1
  f0=$(stamps "$log" | wc -l)
  t0=$(date +%s%N)
  c0=$(main_thread_ticks "$pid")
  xdotool "${actions[@]}"
  c1=$(main_thread_ticks "$pid")
  t1=$(date +%s%N)
  f1=$(stamps "$log" | wc -l)
  [[ $mode == button ]] && xdotool mouseup 1
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  # The gaps between the frames of the movement, from its second frame on
  # (the first waits for xdotool's first event).
  stamps "$log" | sed -n "$((f0 + 1)),${f1}p" | awk -v ns=$((t1 - t0)) -v f=$((f1 - f0)) \
    -v ticks=$((c1 - c0)) -v hz="$(getconf CLK_TCK)" '
    { if (NR > 2 && $1 - prev > gap) gap = $1 - prev; prev = $1 }
    END { printf "%.1f fps, longest gap %.0f ms, main thread %.1f ms a frame\n",
                 f / (ns / 1e9), gap, ticks * 1000 / hz / f }'
}

echo "| ${seconds} s of | zoom keys | follow direction | rotation button held |"
echo "|---|---:|---:|---:|"
echo "| peer: the sample (2,000 points) | $(measure zoom) | $(measure follow) |" \
  "$(measure button) |"
for points in $sizes; do
  file=$(generated_track "$points")
  # MAP=elsewhere: beside the default map, which lies elsewhere (as before);
  # else with a 100 MB map under the track (osm-bench-generate 100).
  map=()
  if [[ ${MAP:-} == elsewhere ]]; then
    map=(data/data.osm)
  else
    [[ -f ${file%.gpx}.osm ]] || build/bin/osm-bench-generate 100 "${file%.gpx}.osm" >/dev/null
  fi
  echo "| $points points | $(measure zoom "$file" "${map[@]}") |" \
    "$(measure follow "$file" "${map[@]}") | $(measure button "$file" "${map[@]}") |"
done
