#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One wheel step, in a private X server: how long from the step reaching the
# viewer to the last frame it presents for it (the screen has stopped
# changing then). The viewer runs with TARNVIK_LOG_FRAMES=1, which logs the
# step and every frame presented; with the pointer resting over the canvas,
# the wheel is turned one step (in, then out again, ROUNDS times each, a
# second apart), and for each step the last frame presented within a second
# after it is taken. Cases: a 10,000- and a 1,000,000-point track beside the
# default map (data/data.osm, which lies elsewhere: nothing of it under the
# track), and the 10,000-point track with a 100 MB map under it. The peer in
# the same run is the viewer of OLD_BIN=DIR (DIR/tarnvik, an older build),
# else the same viewer's frames for a key "+" (the same zoom step without
# the wheel). Prints a Markdown table of min/median/max.
#
#   bench/app/wheel.sh        (ROUNDS=5, NO_BUILD=1 as in bench/gpx/run.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ -n ${NO_BUILD:-} ]] || ./scripts/build.sh >/dev/null
rounds=${ROUNDS:-5}
dir=build/bench-app
mkdir -p "$dir"
source tests/support/xsession.sh
xs_start_display >/dev/null
source bench/app/window.sh

small=$(generated_track 10000)
large=$(generated_track 1000000)
mapped=$dir/wheel-map.gpx
if [[ ! -f $dir/wheel-map.osm ]]; then
  cp "$small" "$mapped"
  build/bin/osm-bench-generate 100 "$dir/wheel-map.osm" >/dev/null
fi

# steps LOG FROM MARK: for every MARK line after line FROM of LOG, the time
# from it to the last frame presented within 1000 ms after it (ms), one a line.
steps() {
  # Every line starts with "[MS]", the milliseconds since the viewer started.
  tail -n +"$(($2 + 1))" "$1" | awk -v mark="$3" '
    { t = substr($1, 2) + 0 }
    index($0, mark) { if (have) print last - at; at = t; have = 1; last = at; next }
    have && /Frame presented/ { if (t - at <= 1000) last = $(NF - 3) + 0 }
    END { if (have) print last - at }'
}

# stats: min, median and max of the numbers on stdin.
stats() {
  sort -n | awk '{ v[NR] = $1 } END {
    if (!NR) { print "- - -"; exit }
    printf "%.0f %.0f %.0f\n", v[1], (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[NR] }'
}

# measure FILE KIND [MAP]: KIND wheel or key; prints "min median max" in ms.
# BIN (default build/bin) holds the viewer.
measure() {
  local log=$dir/wheel-$2.log file=$1
  VIEWER_BIN=${BIN:-build/bin} start_logged_viewer "$log" "$file" ${3:+"$3"}
  local waited=0
  until grep -q "Read $(basename "$file") in" "$log" 2>/dev/null; do
    (( waited++ > 1200 )) && { echo "track not read" >&2; exit 1; }
    sleep 0.05
  done
  local map=${3:-${file%.gpx}.osm}
  if [[ -f $map ]]; then
    until grep -q "Read $(basename "$map") in" "$log" 2>/dev/null; do
      (( waited++ > 2400 )) && { echo "map not read" >&2; exit 1; }
      sleep 0.05
    done
  fi
  sleep 2  # the first pictures
  for ((i = 0; i < 50; ++i)); do
    xdotool windowfocus "$VIEWER_WID" 2>/dev/null || true
    [[ $(xdotool getwindowfocus 2>/dev/null) == "$VIEWER_WID" ]] && break
    sleep 0.1
  done
  xdotool mousemove --window "$VIEWER_WID" 500 300
  sleep 1
  local from
  from=$(wc -l <"$log")
  for ((r = 0; r < rounds; ++r)); do
    if [[ $2 == wheel ]]; then
      xdotool click 4; sleep 1; xdotool click 5; sleep 1
    else
      xdotool key plus; sleep 1; xdotool key minus; sleep 1
    fi
  done
  if [[ $2 == wheel && -z ${BIN:-} ]]; then
    steps "$log" "$from" "Wheel step" | stats
  else
    # (An older build does not log its wheel steps: the status line that
    # names the new zoom marks both.)
    steps "$log" "$from" "Status: Zoom: " | stats
  fi
  kill "$VIEWER_PID"
  wait "$VIEWER_PID" 2>/dev/null || true
}

peer="key + to its last frame"
[[ -z ${OLD_BIN:-} ]] || peer="$OLD_BIN, wheel step to the last frame"
echo "| track | wheel step to the last frame: min | median | max | peer: $peer: min | median | max |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for c in "10,000 points, map elsewhere:$small:data/data.osm" \
         "1,000,000 points, map elsewhere:$large:data/data.osm" \
         "10,000 points, 100 MB map under it:$mapped:"; do
  IFS=: read -r name file map <<<"$c"
  read -r a b m <<<"$(measure "$file" wheel "$map")"
  if [[ -n ${OLD_BIN:-} ]]; then
    read -r pa pb pm <<<"$(BIN=$OLD_BIN measure "$file" wheel "$map")"
  else
    read -r pa pb pm <<<"$(measure "$file" key "$map")"
  fi
  echo "| $name | $a ms | $b ms | $m ms | $pa ms | $pb ms | $pm ms |"
done
